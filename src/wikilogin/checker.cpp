#include <boost/url/parse.hpp>

#include <array>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "wikilogin/answer.h"
#include "wikilogin/api_client.h"
#include "wikilogin/wikilogin.h"

namespace taldex::wikilogin {
namespace {

// One login call; token is the login token of a NeedToken answer.
base::Result<LoginAnswer> Login(ApiClient& client, std::string_view user, std::string_view password,
                                std::optional<std::string_view> token) {
  std::vector<FormField> form{{"action", "login"}, {"lgname", user}, {"lgpassword", password}};
  if (token) form.push_back({"lgtoken", *token});
  form.push_back({"format", "json"});
  auto answer = client.Post(form);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return ReadLoginAnswer(*answer);
}

// Ends the wiki session that the login opened. The wiki wants a CSRF token of
// the session for it (MediaWiki 1.34 and later); older wikis ignore the extra
// field. Nothing of this changes the check's outcome.
void Logout(ApiClient& client) {
  std::string token;
  const std::array<FormField, 4> query{{{"action", "query"}, {"meta", "tokens"}, {"type", "csrf"}, {"format", "json"}}};
  if (auto answer = client.Post(query)) token = ReadCsrfToken(*answer);
  std::vector<FormField> logout{{"action", "logout"}, {"format", "json"}};
  if (!token.empty()) logout.push_back({"token", token});
  (void)client.Post(logout);
}

base::Status CheckWith(const std::string& url, Limits limits, std::string_view user, std::string_view password) {
  if (auto parsed = boost::urls::parse_uri(url); !parsed) {
    return base::Fail("Invalid wiki URL: " + parsed.error().message());
  }
  if (user.empty() || password.empty()) return base::Fail(kCredentialsNotSet);

  auto client = ApiClient::New(url, limits);
  if (!client) return std::unexpected(std::move(client.error()));
  auto answer = Login(*client, user, password, std::nullopt);
  if (answer && answer->result == "NeedToken") answer = Login(*client, user, password, answer->token);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->result != "Success") return base::Fail("Error logging in: " + answer->result);
  Logout(*client);
  return base::Ok();
}

}  // namespace

Checker::Checker(std::string url, Limits limits) : url_(std::move(url)), limits_(limits) {}

base::Status Checker::Check(std::string_view user, std::string_view password) const {
  try {
    return CheckWith(url_, limits_, user, password);
  } catch (const std::exception& e) {  // only allocation failures can get here
    return base::Fail(std::string("Error logging in: ") + e.what());
  }
}

base::Status Check(std::string_view url, std::string_view user, std::string_view password) {
  return Checker(std::string(url)).Check(user, password);
}

}  // namespace taldex::wikilogin
