/*
 * Picks single strings out of the wiki's parsed JSON by walking down nested objects. A missing key
 * or a value of another type becomes null or an empty string at that step and is passed on by the
 * next, so the readers test just the final string.
 */
#include "wikilogin/answer.h"

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include <string_view>

namespace taldex::wikilogin {
namespace {

const boost::json::object* ObjectAt(const boost::json::object* parent, std::string_view key) {
  if (!parent) return nullptr;
  const boost::json::value* value = parent->if_contains(key);
  return value ? value->if_object() : nullptr;
}

std::string StringAt(const boost::json::object* parent, std::string_view key) {
  if (!parent) return {};
  const boost::json::value* value = parent->if_contains(key);
  const boost::json::string* text = value ? value->if_string() : nullptr;
  return text ? std::string(*text) : std::string();
}

}  // namespace

base::Result<LoginAnswer> ReadLoginAnswer(const boost::json::value& answer) {
  const boost::json::object* root = answer.if_object();
  const boost::json::object* error = ObjectAt(root, "error");
  // The code alone decides: an error object whose code is missing or not a string is passed over,
  // and the login object is read instead.
  if (std::string code = StringAt(error, "code"); !code.empty()) {
    return base::Fail(code + ": " + StringAt(error, "info"));
  }
  const boost::json::object* login = ObjectAt(root, "login");
  LoginAnswer read{StringAt(login, "result"), StringAt(login, "token")};
  if (read.result.empty()) return base::Fail("Error logging in: no login result in the wiki's answer");
  return read;
}

std::string ReadCsrfToken(const boost::json::value& answer) {
  return StringAt(ObjectAt(ObjectAt(answer.if_object(), "query"), "tokens"), "csrftoken");
}

}  // namespace taldex::wikilogin
