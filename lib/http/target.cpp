/*
 * Splits a request target into a decoded path and a still encoded query, and splits such a query
 * into decoded name and value pairs. Both jobs share PercentDecode but treat its failure
 * differently: ParseTarget rejects the whole target, while ParseQuery goes through DecodeLenient
 * and keeps the raw text. Splitting comes before decoding, so an escaped delimiter such as %3F or
 * %26 ends up as data, not as a separator.
 */
#include "http/target.h"

#include <optional>

namespace http {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes (and "+" as space when plus_is_space); none for a broken escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // Both digits must lie inside text: "%41" passes with i = 0 and size 3, while "%4" fails
      // here before text[i + 2] is read past the end.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

// The fallback is all or nothing: "a+b%" comes back unchanged, its "+" included.
std::string DecodeLenient(std::string_view text) {
  auto decoded = PercentDecode(text, true);
  return decoded ? *decoded : std::string(text);
}

}  // namespace

base::Result<Target> ParseTarget(std::string_view target) {
  if (target == "*") return Target{"*", ""};
  std::string_view rest = target;
  if (!rest.starts_with('/')) {
    size_t scheme_end = rest.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return base::Fail("malformed request target");
    rest.remove_prefix(scheme_end + 3);
    size_t path_start = rest.find_first_of("/?");
    rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  size_t question = rest.find('?');
  std::string_view raw_path = rest.substr(0, question);
  Target out;
  if (question != std::string_view::npos) out.query = std::string(rest.substr(question + 1));
  if (raw_path.empty()) raw_path = "/";
  auto path = PercentDecode(raw_path, false);
  if (!path) return base::Fail("malformed request target");
  out.path = std::move(*path);
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    out.emplace_back(DecodeLenient(name), DecodeLenient(value));
  }
  return out;
}

}  // namespace http
