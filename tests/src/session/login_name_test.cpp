// Logging in against a scripted wiki, for what the stack's wiki will not do
// on demand: user names of the form name@suffix (bot passwords), and a new
// login on a session that is already logged in.
#include <gtest/gtest.h>

#include "base/task.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/db_fixture.h"
#include "src/wikilogin/scripted_wiki.h"

namespace taldex::session {
namespace {

using testing::SetCookies;
using wikilogin::testing::ReceivedCall;
using wikilogin::testing::ScriptedAnswer;
using wikilogin::testing::ScriptedWiki;

// Accepts every login except the password "refused".
ScriptedAnswer Answer(const ReceivedCall& call, size_t) {
  auto action = call.form.find("action");
  if (action == call.form.end() || action->second != "login") return {200, "{}", {}, false};
  auto password = call.form.find("lgpassword");
  const bool refuse = password != call.form.end() && password->second == "refused";
  return {200, refuse ? R"({"login":{"result":"Failed"}})" : R"({"login":{"result":"Success"}})", {}, false};
}

class LoginNameTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static ScriptedWiki* wiki = [] {
      auto* scripted = new ScriptedWiki(Answer);  // lives as long as the process's configuration
      testing::UseTestConfig(scripted->url());
      return scripted;
    }();
    wiki_ = wiki;
    Register();
    SetupStore();
  }
  void TearDown() override {
    base::WaitBackgroundIdle();
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "loginname"; }

  // The login names the wiki received since the last call.
  std::vector<std::string> NamesSent() {
    std::vector<std::string> names;
    auto calls = wiki_->calls();
    for (size_t i = seen_; i < calls.size(); ++i)
      if (auto name = calls[i].form.find("lgname"); name != calls[i].form.end()) names.push_back(name->second);
    seen_ = calls.size();
    return names;
  }

  ScriptedWiki* wiki_ = nullptr;
  size_t seen_ = 0;
};

TEST_F(LoginNameTest, TheUserIDIsTheNameUpToItsFirstAt) {
  struct Case {
    std::string name;
    std::string user_id;
  };
  const Case cases[] = {
      {"Tester", "Tester"},
      {"Tester@archive-bot", "Tester"},
      {"Some One@bot@two", "Some One"},
  };
  NamesSent();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Response response;
    Session session(&response);
    auto logged_in = session.Login(c.name, "secret");
    ASSERT_TRUE(logged_in) << logged_in.error().message();
    EXPECT_EQ(NamesSent(), std::vector<std::string>{c.name}) << "the wiki checks the whole name";
    EXPECT_EQ(session.UserID(), c.user_id);
    auto user = session.User();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->ID, c.user_id);
  }
}

TEST_F(LoginNameTest, ANewLoginReplacesTheLoadedUser) {
  http::Response response;
  Session session(&response);
  ASSERT_TRUE(session.Login("alice", "secret"));
  ASSERT_NE(session.User(), nullptr);
  EXPECT_EQ(session.User()->ID, "alice");
  const std::string first = session.ID();

  ASSERT_TRUE(session.Login("bob", "secret"));
  EXPECT_NE(session.ID(), first);
  ASSERT_NE(session.User(), nullptr);
  EXPECT_EQ(session.User()->ID, "bob");

  // A refused login leaves the session as it was.
  auto refused = session.Login("carol", "refused");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Error logging in: Failed");
  EXPECT_EQ(session.User()->ID, "bob");
  // The second login's cookie replaced the first one's on the answer.
  auto cookies = SetCookies(response);
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].value, session.ID());
}

}  // namespace
}  // namespace taldex::session
