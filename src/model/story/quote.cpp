/*
 * Turns arbitrary bytes into one quoted literal for the log. QuoteGo walks the text one code point
 * at a time and picks byte escape, backslash, verbatim copy or AppendEscaped, with IsPrintable
 * deciding between the last two.
 */
#include "model/story/quote.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace taldex::story::internal {
namespace {

bool IsPrintable(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER: case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION: case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION: case U_OTHER_PUNCTUATION: case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

void AppendEscaped(std::string& out, UChar32 c) {
  switch (c) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (c < ' ' || c == 0x7f) out += fmt::format("\\x{:02x}", c);
  else if (c < 0x10000) out += fmt::format("\\u{:04x}", c);
  else out += fmt::format("\\U{:08x}", c);
}

}  // namespace

std::string QuoteGo(std::string_view text) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {  // not UTF-8: one byte at a time
      // U8_NEXT may have stepped over several bytes of a broken sequence, so i goes back to just
      // after the first: E2 82 41 becomes \xe2\x82A.
      i = start + 1;
      out += fmt::format("\\x{:02x}", bytes[start]);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsPrintable(c)) {
      out.append(text.substr(start, i - start));
    } else {
      AppendEscaped(out, c);
    }
  }
  out += '"';
  return out;
}

}  // namespace taldex::story::internal
