// Logging in against the MediaWiki of the local stack: the first login
// creates the user with the default permissions, a later one keeps what the
// record holds, a refused check stores nothing, and neither the session ID
// nor the password reaches the log or an error text.
#include <gtest/gtest.h>

#include "base/task.h"
#include "mongo/builder.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/db_fixture.h"

namespace taldex::session {
namespace {

using testing::SetCookies;

// In seconds, the unit that base::AddSeconds takes.
constexpr int64_t kDay = 24 * 60 * 60;

// Gives the top-level field names in stored order, so one comparison catches an extra field, a
// missing one and a changed order.
std::vector<std::string> Keys(mongo::DocView doc) {
  std::vector<std::string> keys;
  for (mongo::Element element : doc) keys.emplace_back(element.key());
  return keys;
}

// Takes the wiki's address and one account from the environment. The clock stands still at now_
// during a test, so stored times and cookie dates can be compared exactly instead of within a
// margin.
class LoginTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    TALDEX_REQUIRE_STACK_VAR("TALDEX_WIKI_URL");
    DbTest::SetUp();
    // A skip or fatal failure in the base class only returns from the base's SetUp, so this one
    // has to stop by itself before it uses the database.
    if (IsSkipped() || HasFatalFailure()) return;
    user_ = taldex::testing::EnvOr("TALDEX_WIKI_USER");
    password_ = taldex::testing::EnvOr("TALDEX_WIKI_PASSWORD");
    ASSERT_FALSE(user_.empty() || password_.empty()) << "TALDEX_WIKI_USER and TALDEX_WIKI_PASSWORD not set";
    // The initializer of a static runs once per process, so the first test sets the configuration
    // and later ones keep it.
    static const bool configured = [] {
      testing::UseTestConfig(taldex::testing::EnvOr("TALDEX_WIKI_URL"));
      return true;
    }();
    (void)configured;
    Register();
    SetupStore();
    // The lambda captures this, so TearDown has to unset the clock before the fixture is
    // destroyed.
    SetClockForTesting([this] { return now_; });
  }
  void TearDown() override {
    // Background work may still ask for the time or use the database, so it has to finish before
    // either is taken away.
    base::WaitBackgroundIdle();
    SetClockForTesting(nullptr);
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "login"; }

  mongo::Collection sessions() const { return db().GetCollection("core.sessions"); }
  mongo::Collection users() const { return db().GetCollection("core.users"); }

  std::string user_;
  std::string password_;
  // Cut to whole milliseconds, the precision the database keeps, so that a time read back is the
  // same instant.
  const base::Time now_ = base::FromUnixMillis(base::ToUnixMillis(base::Now()));
};

TEST_F(LoginTest, FirstLoginCreatesTheUserAndALaterOneKeepsItsPermissions) {
  http::Response response;
  Session session(&response);
  auto logged_in = session.Login(user_, password_);
  ASSERT_TRUE(logged_in) << logged_in.error().message();

  const std::string id = session.ID();
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(session.UserID(), user_);
  EXPECT_TRUE(session.Time().SameInstant(now_));

  auto stored = sessions().FindOne(mongo::Filter("_id", id));
  ASSERT_TRUE(stored) << "the session is stored";
  EXPECT_EQ(Keys(*stored), (std::vector<std::string>{"_id", "time", "userId"}));
  EXPECT_EQ(*stored->view().GetString("userId"), user_);
  EXPECT_TRUE(stored->view().GetTime("time")->SameInstant(now_));

  auto cookies = SetCookies(response);
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "orvane_session");
  EXPECT_EQ(cookies[0].value, id);
  EXPECT_EQ(cookies[0].attributes, (std::map<std::string, std::string>{
                                       {"Expires", http::FormatHTTPDate(base::AddSeconds(now_, 90 * kDay))},
                                       {"HttpOnly", ""},
                                       {"SameSite", "Lax"},
                                   }));

  auto record = users().FindOne(mongo::Filter("_id", user_));
  ASSERT_TRUE(record) << "the first login creates the user";
  EXPECT_EQ(Keys(*record), (std::vector<std::string>{"_id", "permissions"}));
  EXPECT_EQ(*record->view().GetStrings("permissions"), DefaultPermissions());
  auto user = session.User();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->Permissions, DefaultPermissions());

  // Whoever runs the server changed the rights; a later login keeps them.
  mongo::Builder set;
  set.Doc("$set", [](mongo::Builder& fields) { fields.Strings("permissions", std::vector<std::string>{"story.add"}); });
  ASSERT_TRUE(users().UpdateOne(mongo::Filter("_id", user_), std::move(set).Build()));

  http::Response later_response;
  Session later(&later_response);
  ASSERT_TRUE(later.Login(user_, password_));
  EXPECT_NE(later.ID(), id);
  ASSERT_NE(later.User(), nullptr);
  // The stored record wins. A login that wrote the record anew each time would bring back
  // DefaultPermissions() here.
  EXPECT_EQ(later.User()->Permissions, std::vector<std::string>{"story.add"});
  // One user but two sessions: the second login reused the user record and added a session under
  // its own ID.
  EXPECT_EQ(*users().Count(mongo::DocView()), 1);
  EXPECT_EQ(*sessions().Count(mongo::DocView()), 2) << "the former session stays until it expires";
}

TEST_F(LoginTest, ARefusedCheckStoresNothingAndSetsNoCookie) {
  struct Case {
    const char* name;
    std::string password;
    std::string error_prefix;
  };
  // With an x added the password is wrong but not empty, so it fails at the login check itself.
  // The empty one gets the message for credentials that are not set.
  const Case cases[] = {
      {"wrong password", password_ + "x", "Error logging in: "},
      {"empty password", "", "Username or password not set."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Response response;
    Session session(&response);
    auto refused = session.Login(user_, c.password);
    ASSERT_FALSE(refused);
    // rfind from position 0 can only match at the start, so this tests for a prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(refused.error().message().rfind(c.error_prefix, 0), 0u) << refused.error().message();
    // An empty string is found at position 0 of any text, so without this condition the empty
    // password would fail the check.
    if (!c.password.empty()) {
      EXPECT_EQ(refused.error().message().find(c.password), std::string::npos);
    }
    EXPECT_EQ(session.ID(), "");
    EXPECT_EQ(session.UserID(), "");
    EXPECT_TRUE(SetCookies(response).empty());
  }
  EXPECT_EQ(*sessions().Count(mongo::DocView()), 0);
  EXPECT_EQ(*users().Count(mongo::DocView()), 0);
}

TEST_F(LoginTest, NeitherTheSessionIDNorThePasswordReachesTheLog) {
  testing::CapturedLog log;
  http::Response response;
  Session session(&response);
  ASSERT_TRUE(session.Login(user_, password_));
  const std::string id = session.ID();
  Session refused(nullptr);
  // The wrong password is the right one with an x added, so the one search for password_ below
  // covers both logins.
  ASSERT_FALSE(refused.Login(user_, password_ + "x"));
  session.Logout();
  // The log is read only when background work is done, or a line written late would escape the
  // search.
  base::WaitBackgroundIdle();
  const std::string text = log.Text();
  EXPECT_EQ(text.find(id), std::string::npos) << text;
  EXPECT_EQ(text.find(password_), std::string::npos) << text;
}

}  // namespace
}  // namespace taldex::session
