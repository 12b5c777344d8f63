/*
 * Turns form fields into one percent-encoded body, escaping names and values alike, so that only
 * the separators FormEncode adds stay bare.
 */
#include "wikilogin/form.h"

namespace taldex::wikilogin {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, so that bytes above 0x7F give table indexes of 0 to 15: 0xE9 becomes %E9.
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

}  // namespace

std::string FormEncode(std::span<const FormField> fields) {
  std::string out;
  for (const FormField& field : fields) {
    if (!out.empty()) out += '&';
    AppendEscaped(out, field.name);
    out += '=';
    AppendEscaped(out, field.value);
  }
  return out;
}

}  // namespace taldex::wikilogin
