// The login check against a scripted wiki, for the answers a real one will not
// give on demand: API errors, broken answers, unreachable and hung wikis.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "scripted_wiki.h"
#include "wikilogin/api_client.h"
#include "wikilogin/wikilogin.h"

namespace taldex::wikilogin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::InOrder;
using testing::ReceivedCall;
using testing::ScriptedAnswer;
using testing::ScriptedWiki;

constexpr std::string_view kUser = "Jörg Tester";
// Holds every byte that a form body must escape.
constexpr std::string_view kPassword = "pa ss&word=+%2B~é";
// The token ends in a single backslash, written twice here for C++ and twice in the scripted
// answer for JSON. Its plus sign must be escaped in a form body, where a bare plus is read as a
// space.
constexpr std::string_view kLoginToken = "3ec8f1+\\";
constexpr std::string_view kCsrfToken = "c5rf+\\";

ScriptedAnswer Json(std::string body, int status = 200) { return {status, std::move(body), {}, false}; }

// This answer hands out the session cookie along with the token, so the repeated login has to
// return both.
const ScriptedAnswer kNeedToken{200, R"({"login":{"result":"NeedToken","token":"3ec8f1+\\"}})",
                                {"wiki_session=s3ss10n; path=/; HttpOnly"}, false};
const ScriptedAnswer kSuccess = Json(R"({"login":{"result":"Success","lguserid":7,"lgusername":"Jörg Tester"}})");
const ScriptedAnswer kCsrf = Json(R"({"batchcomplete":"","query":{"tokens":{"csrftoken":"c5rf+\\"}}})");
const ScriptedAnswer kLoggedOut = Json("{}");
const ScriptedAnswer kBroken{500, "<html>Internal error</html>", {}, false};

// at() throws when a call has no action field, so such a call fails the test instead of going
// uncounted.
size_t CountAction(const std::vector<ReceivedCall>& calls, const std::string& action) {
  return std::count_if(calls.begin(), calls.end(), [&](const ReceivedCall& c) { return c.form.at("action") == action; });
}

// The two counts together show how far a check went. A login with a token exchange takes two login
// calls, then one for the CSRF token and one for the logout: 2 and 4. A refusal after the token
// stops at 2 and 2.
struct OutcomeCase {
  const char* name;
  std::vector<ScriptedAnswer> answers;
  std::string error;   // empty: the check succeeds
  size_t login_calls;  // action=login calls made
  size_t calls;        // all calls made
};

// The case's name, for the test lists.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class WikiOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

// Runs one check against answers given out in call order, then compares the result and the number
// of calls. Counting the calls catches a check that gives the right result but goes on after a
// refusal, or skips the logout.
TEST_P(WikiOutcomeTest, AnswersDecideTheOutcome) {
  const OutcomeCase& c = GetParam();
  ScriptedWiki wiki(InOrder(c.answers));
  base::Status status = Checker(wiki.url()).Check(kUser, kPassword);
  if (c.error.empty()) {
    EXPECT_TRUE(status.has_value()) << status.error().message();
  } else {
    // A status that succeeded has no error to read, so the test must end here before the message
    // is looked at.
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), c.error);
    // The message may end up in a log or in front of a user, so the password must not be part of
    // it.
    EXPECT_THAT(status.error().message(), Not(HasSubstr(kPassword)));
  }
  const auto calls = wiki.calls();
  EXPECT_EQ(CountAction(calls, "login"), c.login_calls);
  EXPECT_EQ(calls.size(), c.calls);
}

// The answer is well-formed JSON, so only its size can be the reason for refusing it. The filling
// alone reaches the limit of 1048576 bytes, and the 23 characters around it go over.
const std::string kHuge = "{\"login\":{\"result\":\"" + std::string(kMaxAnswerBytes, 'x') + "\"}}";

// An API error in the body wins over the HTTP status, so a 500 with a code reports that code. The
// status is reported when an error page cannot be parsed, and the parser's text when the status
// was 200. An error with an empty code counts as none. After a successful login, failures of the
// token query or the logout no longer change the result, and the logout is tried even when the
// query failed.
INSTANTIATE_TEST_SUITE_P(
    WikiAnswers, WikiOutcomeTest,
    ::testing::Values(
        OutcomeCase{"token_then_success", {kNeedToken, kSuccess, kCsrf, kLoggedOut}, "", 2, 4},
        OutcomeCase{"success_at_once", {kSuccess, kCsrf, kLoggedOut}, "", 1, 3},
        OutcomeCase{"failing_logout_still_succeeds", {kNeedToken, kSuccess, kBroken, kBroken}, "", 2, 4},
        OutcomeCase{"logout_api_error_ignored",
                    {kSuccess, kCsrf, Json(R"({"error":{"code":"badtoken","info":"Invalid CSRF token."}})")}, "", 1, 3},
        OutcomeCase{"refused_after_token",
                    {kNeedToken, Json(R"({"login":{"result":"WrongPass"}})")}, "Error logging in: WrongPass", 2, 2},
        OutcomeCase{"refused_at_once",
                    {Json(R"({"login":{"result":"Failed","reason":"Incorrect username or password entered."}})")},
                    "Error logging in: Failed", 1, 1},
        OutcomeCase{"token_asked_twice", {kNeedToken, kNeedToken}, "Error logging in: NeedToken", 2, 2},
        OutcomeCase{"api_error",
                    {Json(R"({"error":{"code":"readapidenied","info":"You need read permission to use this module.","*":"See api.php."}})")},
                    "readapidenied: You need read permission to use this module.", 1, 1},
        OutcomeCase{"api_error_after_token",
                    {kNeedToken, Json(R"({"error":{"code":"ratelimited","info":"Slow down."}})")},
                    "ratelimited: Slow down.", 2, 2},
        OutcomeCase{"api_error_without_info", {Json(R"({"error":{"code":"internal_api_error"}})")},
                    "internal_api_error: ", 1, 1},
        OutcomeCase{"error_with_empty_code_ignored",
                    {Json(R"({"error":{"code":""},"login":{"result":"Success"}})"), kCsrf, kLoggedOut}, "", 1, 3},
        OutcomeCase{"api_error_with_http_status",
                    {Json(R"({"error":{"code":"internal_api_error_DBQueryError","info":"A database error."}})", 500)},
                    "internal_api_error_DBQueryError: A database error.", 1, 1},
        OutcomeCase{"html_answer", {Json("<html><body>Welcome</body></html>")}, "syntax error", 1, 1},
        OutcomeCase{"truncated_answer", {Json(R"({"login":{"result":)")}, "incomplete JSON", 1, 1},
        OutcomeCase{"empty_answer", {Json("")}, "incomplete JSON", 1, 1},
        OutcomeCase{"error_page_after_token", {kNeedToken, kBroken}, "The wiki answered with HTTP status 500", 2, 2},
        OutcomeCase{"bad_gateway", {Json("<html>Bad gateway</html>", 502)}, "The wiki answered with HTTP status 502", 1, 1},
        OutcomeCase{"no_login_result", {Json(R"({"batchcomplete":""})")},
                    "Error logging in: no login result in the wiki's answer", 1, 1},
        OutcomeCase{"result_not_text", {Json(R"({"login":{"result":1}})")},
                    "Error logging in: no login result in the wiki's answer", 1, 1},
        OutcomeCase{"answer_not_an_object", {Json(R"(["login"])")},
                    "Error logging in: no login result in the wiki's answer", 1, 1},
        OutcomeCase{"answer_too_large", {Json(kHuge)}, "The wiki's answer is larger than 1048576 bytes", 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The wiki ties its login token to the session it opened, so the second call must repeat the
// credentials and add both the token and the cookie from the first answer.
TEST(WikiTokenExchangeTest, SecondLoginCarriesTokenAndCookiesOfTheFirst) {
  ScriptedWiki wiki(InOrder({kNeedToken, kSuccess, kCsrf, kLoggedOut}));
  ASSERT_TRUE(Checker(wiki.url()).Check(kUser, kPassword).has_value());
  const auto calls = wiki.calls();
  ASSERT_EQ(calls.size(), 4u);
  // The forms are compared as whole maps, so a token field in the first call, even an empty one,
  // would fail the test.
  const std::map<std::string, std::string> first{
      {"action", "login"}, {"lgname", std::string(kUser)}, {"lgpassword", std::string(kPassword)}, {"format", "json"}};
  auto second = first;
  second["lgtoken"] = kLoginToken;
  EXPECT_EQ(calls[0].form, first);
  EXPECT_EQ(calls[0].cookie, "");
  EXPECT_EQ(calls[1].form, second);
  // Only part of the header is matched, as the cookie's path and HttpOnly attributes are for the
  // client and are not sent back.
  EXPECT_THAT(calls[1].cookie, HasSubstr("wiki_session=s3ss10n"));
  // The token query is a POST as well, so every parameter travels in the body and none in the URL.
  for (const ReceivedCall& call : calls) {
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.content_type, "application/x-www-form-urlencoded");
  }
}

TEST(WikiLogoutTest, LogsOutWithTheSessionsCsrfToken) {
  ScriptedWiki wiki(InOrder({kNeedToken, kSuccess, kCsrf, kLoggedOut}));
  ASSERT_TRUE(Checker(wiki.url()).Check(kUser, kPassword).has_value());
  const auto calls = wiki.calls();
  ASSERT_EQ(calls.size(), 4u);
  // Calls 0 and 1 are the logins, so 2 is the token query and 3 the logout. The query has to
  // follow the login, because a CSRF token is valid for one session only and the login token
  // cannot stand in for it.
  EXPECT_EQ(calls[2].form, (std::map<std::string, std::string>{
                               {"action", "query"}, {"meta", "tokens"}, {"type", "csrf"}, {"format", "json"}}));
  EXPECT_EQ(calls[3].form, (std::map<std::string, std::string>{
                               {"action", "logout"}, {"format", "json"}, {"token", std::string(kCsrfToken)}}));
  EXPECT_THAT(calls[3].cookie, HasSubstr("wiki_session=s3ss10n"));
}

// When the query's answer has no token, the logout is sent without the field instead of with an
// empty one. The login succeeded at once here, which puts the logout at index 2.
TEST(WikiLogoutTest, WithoutCsrfTokenStillLogsOut) {
  ScriptedWiki wiki(InOrder({kSuccess, Json(R"({"batchcomplete":""})"), kLoggedOut}));
  ASSERT_TRUE(Checker(wiki.url()).Check(kUser, kPassword).has_value());
  const auto calls = wiki.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].form, (std::map<std::string, std::string>{{"action", "logout"}, {"format", "json"}}));
}

TEST(WikiCookieStoreTest, EachCheckStartsWithoutCookies) {
  // This script answers by content and not by position, so it can serve any number of checks. The
  // token query also gets the empty object, which means both logouts go out without a token.
  ScriptedWiki wiki([](const ReceivedCall& call, size_t) {
    if (call.form.at("action") != "login") return kLoggedOut;
    return call.form.contains("lgtoken") ? kSuccess : kNeedToken;
  });
  ASSERT_TRUE(Check(wiki.url(), kUser, kPassword).has_value());
  ASSERT_TRUE(Check(wiki.url(), kUser, kPassword).has_value());
  const auto calls = wiki.calls();
  // Each check makes four calls: two logins, the token query and the logout. Index 4 is therefore
  // the first login of the second check, which must carry no cookie, and index 5 its repeat, which
  // carries the newly set one.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[4].cookie, "") << "the second check reused the first one's cookies";
  EXPECT_THAT(calls[5].cookie, HasSubstr("wiki_session=s3ss10n"));
}

struct MissingCase {
  const char* name;
  std::string_view user;
  std::string_view password;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the struct. Without it, a failing case would be printed as raw bytes.
void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class WikiMissingCredentialsTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(WikiMissingCredentialsTest, FailWithoutContactingTheWiki) {
  // The script would let a login succeed, so a check that did contact the wiki could not pass this
  // test by failing for another reason.
  ScriptedWiki wiki(InOrder({kSuccess, kCsrf, kLoggedOut}));
  base::Status status = Checker(wiki.url()).Check(GetParam().user, GetParam().password);
  ASSERT_FALSE(status.has_value());
  // The error can be recognised by its identity, so callers can tell missing input from a refused
  // login without comparing texts.
  EXPECT_TRUE(status.error().Is(kCredentialsNotSet));
  EXPECT_EQ(status.error().message(), "Username or password not set.");
  EXPECT_TRUE(wiki.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(WikiCredentials, WikiMissingCredentialsTest,
                         ::testing::Values(MissingCase{"no_password", kUser, ""}, MissingCase{"no_user", "", kPassword},
                                           MissingCase{"neither", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UrlCase {
  const char* name;
  std::string url;
  std::string error;  // exact, or a part of the transport's text when partial
  bool partial;
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name; }

class WikiUnusableUrlTest : public ::testing::TestWithParam<UrlCase> {};

// A malformed URL fails in the parser, whose text is known exactly. The file and ftp URLs parse
// well but are refused by the transport, as only some schemes are allowed. Transport messages can
// contain varying details such as the port, so those are matched in part.
TEST_P(WikiUnusableUrlTest, FailsWithTheParsersOrTransportsText) {
  base::Status status = Checker(GetParam().url).Check(kUser, kPassword);
  ASSERT_FALSE(status.has_value());
  if (GetParam().partial) {
    EXPECT_THAT(status.error().message(), HasSubstr(GetParam().error));
  } else {
    EXPECT_EQ(status.error().message(), GetParam().error);
  }
  EXPECT_THAT(status.error().message(), Not(HasSubstr(kPassword)));
}

INSTANTIATE_TEST_SUITE_P(
    WikiUrls, WikiUnusableUrlTest,
    ::testing::Values(UrlCase{"empty", "", "Invalid wiki URL: mismatch", false},
                      UrlCase{"no_scheme", "wiki.example.org/api.php", "Invalid wiki URL: mismatch", false},
                      UrlCase{"space_in_host", "http://wiki example/api.php", "Invalid wiki URL: leftover", false},
                      UrlCase{"file_scheme_refused", "file:///etc/passwd", "not supported", true},
                      UrlCase{"ftp_scheme_refused", "ftp://127.0.0.1/api.php", "not supported", true},
                      UrlCase{"unreachable", testing::UnreachableUrl(), "Failed to connect to 127.0.0.1 port", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WikiTimeLimitTest, HungWikiEndsTheCheckAtTheCallLimit) {
  ScriptedWiki wiki(InOrder({ScriptedAnswer{200, "", {}, true}}));
  // The call limit of 200 milliseconds lies well below the two seconds for connecting, so the
  // time-out comes from the missing answer, and the test stays short.
  const Limits short_limits{std::chrono::seconds(2), std::chrono::milliseconds(200)};
  base::Status status = Checker(wiki.url(), short_limits).Check(kUser, kPassword);
  ASSERT_FALSE(status.has_value());
  EXPECT_THAT(status.error().message(), HasSubstr("timed out"));
  // A time-out ends the check at once: the login is not repeated and no logout follows.
  EXPECT_EQ(wiki.calls().size(), 1u);
}

TEST(WikiTimeLimitTest, DefaultLimitsAreFiveAndFifteenSeconds) {
  EXPECT_EQ(kDefaultLimits.connect, std::chrono::seconds(5));
  EXPECT_EQ(kDefaultLimits.call, std::chrono::seconds(15));
}

}  // namespace
}  // namespace taldex::wikilogin
