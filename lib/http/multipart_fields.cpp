/*
 * Turns header text into checked, decoded pieces. ParseParameterized walks a header value from
 * left to right, cutting each parameter off the front of one shrinking view and lower-casing its
 * name. DecodeExtValue decodes a percent-encoded value that names its own charset, and IsUTF8
 * tests the bytes of finished text. The functions share no state and can be called in any order.
 * Bad input comes back as an error, an empty optional or false.
 */
#include "http/multipart_fields.h"

#include <optional>

namespace http::detail {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only and ignores the locale, so bytes from 0x80 up pass through unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted-string at the start of rest (which begins with '"').
std::optional<std::string> ReadQuoted(std::string_view& rest) {
  std::string out;
  for (size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '"') {
      // Moves the caller's view past the closing quote. When no closing quote is found, rest stays
      // as it was.
      rest.remove_prefix(i + 1);
      return out;
    }
    // Browsers do not escape backslashes in file names, so only an escaped
    // quote or backslash counts as an escape; any other backslash is itself.
    if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
      // Stepping over the backslash here keeps an escaped quote from ending the string: "a\"b\c"
      // gives a"b\c.
      out.push_back(rest[++i]);
      continue;
    }
    out.push_back(c);
  }
  return std::nullopt;
}

}  // namespace

bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsTokenChar(c)) return false;
  return true;
}

bool EqualsASCIIFold(std::string_view a, std::string_view b) { return a.size() == b.size() && Lower(a) == Lower(b); }

base::Result<ParameterizedValue> ParseParameterized(std::string_view value) {
  ParameterizedValue out;
  const size_t semicolon = value.find(';');
  out.type = std::string(Trim(value.substr(0, semicolon)));
  std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
  for (;;) {
    rest = Trim(rest);
    if (rest.empty()) break;
    if (rest.front() == ';') {  // empty parameter, e.g. a trailing ";"
      rest.remove_prefix(1);
      continue;
    }
    const size_t equals = rest.find('=');
    const size_t end_of_name = rest.find(';');
    // With no further ";" end_of_name is npos, the largest size_t, so the comparison holds only
    // for a "=" that belongs to a later parameter, as in "a; b=1".
    if (equals == std::string_view::npos || equals > end_of_name) return base::Fail("parameter without a value");
    const std::string name = Lower(Trim(rest.substr(0, equals)));
    if (!IsToken(name)) return base::Fail("malformed parameter name");
    rest = Trim(rest.substr(equals + 1));
    std::string text;
    // Quoted values are read before any search for ";", so a semicolon inside the quotes stays
    // part of the value.
    if (!rest.empty() && rest.front() == '"') {
      auto quoted = ReadQuoted(rest);
      if (!quoted) return base::Fail("unclosed quoted parameter value");
      text = std::move(*quoted);
      rest = Trim(rest);
      if (!rest.empty() && rest.front() != ';') return base::Fail("text after a quoted parameter value");
    } else {
      const size_t end = rest.find(';');
      text = std::string(Trim(rest.substr(0, end)));
      // The ";" stays at the front of rest; the empty-parameter branch above removes it on the
      // next round.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // Names are already in lower case, so "Name" and "name" count as the same parameter.
    if (!out.params.emplace(name, std::move(text)).second) return base::Fail("parameter " + name + " given twice");
  }
  return out;
}

std::optional<std::string> DecodeExtValue(std::string_view value) {
  const size_t first = value.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  // The language between the two quotes is skipped; any later quote is ordinary text of the value.
  const size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string charset = Lower(value.substr(0, first));
  const bool latin1 = charset == "iso-8859-1";
  if (charset != "utf-8" && !latin1) return std::nullopt;
  std::string bytes;
  for (size_t i = second + 1; i < value.size(); ++i) {
    if (value[i] != '%') {
      bytes.push_back(value[i]);
      continue;
    }
    // Both hex digits must be present: a value ending in "%4" is refused.
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = HexValue(value[i + 1]), low = HexValue(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!latin1) return bytes;
  // Each ISO-8859-1 byte equals its code point, so those from 0x80 up become two bytes: 0xe9 gives
  // 0xc3 0xa9.
  std::string utf8;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      utf8.push_back(static_cast<char>(0xc0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return utf8;
}

bool IsUTF8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    // min is the smallest code point that needs this length; 0xc0 0x80 decodes to 0, below 0x80,
    // and is refused as overlong.
    uint32_t min, code;
    if ((c & 0xe0) == 0xc0) {
      length = 2, min = 0x80, code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, min = 0x800, code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) return false;
      code = (code << 6) | (s[i + k] & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace http::detail
