/*
 * Builds a form body by escaping names and values separately and joining them with literal
 * separators, so the field "a" with value "b&c" becomes a=b%26c.
 */
#include "wikilogin/form.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace taldex::wikilogin {
namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  out += boost::urls::encode(text, boost::urls::unreserved_chars);
}

}  // namespace

std::string FormEncode(std::span<const FormField> fields) {
  std::string out;
  for (const FormField& field : fields) {
    // Every field adds at least "=", so out is empty only before the first.
    if (!out.empty()) out += '&';
    AppendEscaped(out, field.name);
    out += '=';
    AppendEscaped(out, field.value);
  }
  return out;
}

}  // namespace taldex::wikilogin
