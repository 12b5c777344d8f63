// The wiki login check: proves a user's identity with the user name and
// password of the community's MediaWiki, by logging in to the wiki's web API
// (api.php) and, once the wiki accepts, logging out again at once. Nothing of
// the exchange is kept; the system itself stores no passwords.
//
// Every check has its own HTTP client and in-memory cookie store, so checks of
// concurrent logins share nothing and may run on any thread. Each call to the
// wiki is bounded by time limits, so a hung wiki cannot hold a login forever.
// The password never appears in the process log or in an error text.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace taldex::wikilogin {

// Time limits of every single call to the wiki.
struct Limits {
  std::chrono::milliseconds connect;  // to open the connection (TCP and, for https, TLS)
  std::chrono::milliseconds call;     // for the whole call: connect, send, read the answer
};

// 5 s to connect, 15 s for a whole call.
inline constexpr Limits kDefaultLimits{std::chrono::seconds(5), std::chrono::seconds(15)};

// The user name or the password is empty; the wiki was not contacted.
inline constexpr base::ErrorKind kCredentialsNotSet{"Username or password not set."};

// A check against the wiki whose API endpoint is url (for example
// "https://wiki.example.org/api.php"). Making one cannot fail; a URL that
// cannot be parsed makes Check fail.
class Checker {
 public:
  explicit Checker(std::string url, Limits limits = kDefaultLimits);

  // Checks user and password (exactly as the user typed them) against the wiki.
  // Succeeds when the wiki accepts the login. Error texts, which reach clients
  // unchanged:
  //   - "Invalid wiki URL: " and the URL parser's text, for a URL that cannot
  //     be parsed (only http and https URLs are called);
  //   - "Username or password not set." (kCredentialsNotSet) when either is
  //     empty; nothing is sent then;
  //   - "Error logging in: " and the wiki's result word when the wiki refuses
  //     the login (MediaWiki 1.27 and later answer "Failed" for a wrong
  //     password, older ones "WrongPass"); an answer without a result word
  //     gives "Error logging in: no login result in the wiki's answer";
  //   - the code, ": " and the info of an API error object the wiki answers;
  //   - the transport's text when the wiki cannot be reached or a time limit
  //     ends a call; "The wiki answered with HTTP status N" for a non-JSON
  //     answer with a status other than 2xx; the JSON reader's text for any
  //     other answer that is not JSON.
  // The logout that follows an accepted login never changes the outcome.
  base::Status Check(std::string_view user, std::string_view password) const;

 private:
  std::string url_;
  Limits limits_;
};

// Whether the wiki's API at url answers (for a readiness check): one call of
// the read-only "query"/"siteinfo" action within limits, which must answer
// JSON. Fails with the same texts as Check for a URL that cannot be parsed, a
// transport failure or an answer that is not JSON.
base::Status Reachable(const std::string& url, Limits limits);

// Checker(url).Check(user, password) with the default limits.
base::Status Check(std::string_view url, std::string_view user, std::string_view password);

}  // namespace taldex::wikilogin
