/*
 * Converts between the value of a GraphQL string and its literal text. DedentBlockStringLines
 * turns raw block string lines into the value; PrintBlockString and PrintString go the other way.
 * The functions share no state. The layout choices in PrintBlockString exist so that dedenting its
 * output gives the value back, for values that IsPrintableAsBlockString accepts.
 */
#include "graphql/language/block_string.h"

#include <fmt/format.h>

#include <limits>

namespace graphql::language {
namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t'; }

size_t LeadingWhiteSpace(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsWhiteSpace(line[i])) ++i;
  return i;
}

// Counts UTF-16 code units the way graphql-js measures string length.
size_t Utf16Length(std::string_view text) {
  size_t length = 0;
  // Continuation bytes add nothing, and a four-byte sequence adds 2 because it is a surrogate pair
  // in UTF-16.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) length += c >= 0xF0 ? 2 : 1;
  return length;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // The rest is pushed even when empty, so the result has at least one line and "a\n" gives "a"
  // and "".
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

std::string DedentBlockStringLines(const std::vector<std::string>& lines) {
  size_t common = std::numeric_limits<size_t>::max();
  size_t first = lines.size();
  size_t last = 0;
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t indent = LeadingWhiteSpace(lines[i]);
    if (indent == lines[i].size()) continue;
    if (!any) first = i;
    any = true;
    last = i;
    if (i != 0 && indent < common) common = indent;
  }
  if (!any) return "";
  std::string out;
  for (size_t i = first; i <= last; ++i) {
    if (i != first) out += '\n';
    std::string_view line = lines[i];
    // A blank line inside the range may be shorter than the common indent, hence the min.
    if (i != 0) line = line.substr(std::min(common, line.size()));
    out += line;
  }
  return out;
}

bool IsPrintableAsBlockString(std::string_view value) {
  if (value.empty()) return true;
  bool empty_line = true;
  bool has_indent = false;
  bool has_common_indent = true;
  bool seen_non_empty_line = false;
  for (unsigned char c : value) {
    switch (c) {
      case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
      case 0x08: case 0x0B: case 0x0C: case 0x0E: case 0x0F:
      case '\r':
        return false;
      case '\n':
        if (empty_line && !seen_non_empty_line) return false;  // leading new line
        seen_non_empty_line = true;
        empty_line = true;
        has_indent = false;
        break;
      case '\t':
      case ' ':
        has_indent = has_indent || empty_line;
        break;
      default:
        has_common_indent = has_common_indent && has_indent;
        empty_line = false;
    }
  }
  if (empty_line) return false;                                 // trailing empty lines
  // One indented line alone is fine, because PrintBlockString leaves it beside the opening quotes,
  // where indentation is kept.
  if (has_common_indent && seen_non_empty_line) return false;  // internal indent
  return true;
}

std::string PrintBlockString(std::string_view value) {
  std::string escaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value.substr(i, 3) == "\"\"\"") {
      escaped += "\\\"\"\"";
      i += 2;
    } else {
      escaped += value[i];
    }
  }
  std::vector<std::string_view> lines = SplitLines(escaped);
  bool single_line = lines.size() == 1;
  bool force_leading = lines.size() > 1;
  // For "a\n  b", starting right after the quotes would let dedenting strip the indent of b. A
  // leading line feed makes a count as well, with indent 0.
  for (size_t i = 1; i < lines.size() && force_leading; ++i)
    if (!lines[i].empty() && !IsWhiteSpace(lines[i][0])) force_leading = false;
  bool trailing_triple = escaped.ends_with("\\\"\"\"");
  bool trailing_quote = value.ends_with('"') && !trailing_triple;
  bool trailing_slash = value.ends_with('\\');
  // A final quote would run into the closing quotes, and a final backslash would escape them.
  bool force_trailing = trailing_quote || trailing_slash;
  bool multiple = !single_line || Utf16Length(value) > 70 || force_trailing || force_leading || trailing_triple;
  bool skip_leading = single_line && !value.empty() && IsWhiteSpace(value[0]);
  std::string out = "\"\"\"";
  if ((multiple && !skip_leading) || force_leading) out += '\n';
  out += escaped;
  if (multiple || force_trailing) out += '\n';
  out += "\"\"\"";
  return out;
}

std::string PrintString(std::string_view value) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", c);
        } else if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(value[i + 1]));  // C1 controls U+0080..U+009F
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace graphql::language
