// Reading the wiki API's JSON answers of the login check. Internal.
#pragma once

#include <boost/json/value.hpp>

#include <string>

#include "base/result.h"

namespace taldex::wikilogin {

// The parts of a login answer that the check uses.
struct LoginAnswer {
  std::string result;  // "Success", "NeedToken", or the word of a refusal
  std::string token;   // the login token that comes with "NeedToken"
};

// Reads the answer of a login call. An API error object with a non-empty code
// fails with the code, ": " and its info; an answer without a login result
// fails with "Error logging in: no login result in the wiki's answer".
base::Result<LoginAnswer> ReadLoginAnswer(const boost::json::value& answer);

// The CSRF token of an answer to action=query&meta=tokens; empty when it holds none.
std::string ReadCsrfToken(const boost::json::value& answer);

}  // namespace taldex::wikilogin
