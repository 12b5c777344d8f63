// Form bodies of wiki API calls (application/x-www-form-urlencoded).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace taldex::wikilogin {

// One field of an API call's form.
struct FormField {
  std::string_view name;
  std::string_view value;
};

// "name=value&name=value", every byte but the unreserved ones (A-Z a-z 0-9
// "-._~") written as %XX, so that "&", "=", "+" and "%" in a value (a password
// may hold any of them) arrive unchanged.
std::string FormEncode(std::span<const FormField> fields);

}  // namespace taldex::wikilogin
