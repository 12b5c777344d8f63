// A user's stored sessions: listed newest first with their age, dropped all
// at once without touching anyone else's.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/taldex-admin/run.h"
#include "cmd/taldex-admin/sessions.h"
#include "mongo/builder.h"
#include "session/stored.h"
#include "support/db_fixture.h"

namespace taldex::admin {
namespace {

// In seconds, the unit of StoreSession's age and of AddSeconds.
constexpr int64_t kDay = 24 * 60 * 60;

class AdminSessionsTest : public taldex::testing::DbTest {
 protected:
  std::string DbPrefix() const override { return "admin_sessions"; }
  mongo::Collection sessions() const { return db().GetCollection("core.sessions"); }

  // The age counts back from now_, so a larger number means an older session. ASSERT_TRUE needs a
  // function that returns void, and on failure it leaves this helper but not the calling test.
  void StoreSession(const std::string& id, const std::string& user, int64_t age_seconds) {
    ASSERT_TRUE(sessions().InsertOne(session::SessionDocument(id, base::AddSeconds(now_, -age_seconds), user)));
  }

  // What "sessions USER" (with --drop when drop) prints.
  std::string Output(const std::string& user, bool drop = false) {
    Command command;
    command.verb = Verb::kSessions;
    command.user = user;
    command.drop = drop;
    std::ostringstream out;
    // Run gets the same now_ that the stored times were made from, so the printed ages and the
    // expiry do not depend on how long the test takes.
    auto ran = admin::Run(command, {.users = db().GetCollection("core.users"), .sessions = sessions()}, out, now_);
    EXPECT_TRUE(ran) << ran.error().message();
    return out.str();
  }

  // One digit repeated 64 times makes each ID easy to recognise in the output, and a longer run
  // than expected shows that too much of it was printed.
  static std::string Hex(char digit) { return std::string(64, digit); }

  // The round trip through milliseconds drops the finer part of the clock. MongoDB dates hold
  // milliseconds, so without it a time read back would not be the same instant as the one computed
  // here.
  const base::Time now_ = base::FromUnixMillis(base::ToUnixMillis(base::Now()));
};

// Stored in the order a, b, c with ages of an hour, a minute and 8 days. The expected order b, a,
// c therefore differs from both insertion and ID order.
TEST_F(AdminSessionsTest, ListsTheUsersSessionsNewestFirstAndDropsOnlyThem) {
  StoreSession(Hex('a'), "Tester", 3600);
  StoreSession(Hex('b'), "Tester", 60);
  StoreSession(Hex('c'), "Tester", 8 * kDay);
  StoreSession(Hex('d'), "Other", 60);

  auto listed = ListSessions(sessions(), "Tester");
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].ID, Hex('b'));
  EXPECT_EQ((*listed)[1].ID, Hex('a'));
  EXPECT_EQ((*listed)[2].ID, Hex('c'));
  EXPECT_TRUE((*listed)[1].Time.SameInstant(base::AddSeconds(now_, -3600)));

  const std::string shown = Output("Tester");
  EXPECT_TRUE(shown.starts_with("3 sessions of Tester, the most recently used first:\n  bbbbbbbb…  used ")) << shown;
  const size_t expired = shown.find("(expired)");
  ASSERT_NE(expired, std::string::npos) << shown;
  EXPECT_EQ(expired, shown.rfind("(expired)")) << "one expired session";
  // The mark comes after the prefix of the last session listed, so it belongs to that one.
  EXPECT_GT(expired, shown.find("cccccccc…  used ")) << "the 8-day-old one";
  // Eight digits are the part meant to be shown; nine in a row would mean that more got out.
  for (char digit : {'a', 'b', 'c'}) {
    EXPECT_EQ(shown.find(std::string(9, digit)), std::string::npos) << "never more than 8 digits of an ID";
  }

  EXPECT_EQ(Output("Tester", true),
            "dropped 3 sessions of Tester: logged out everywhere\n");
  // The expired session is dropped and counted with the others, which is why the message says 3.
  EXPECT_EQ(*sessions().Count(mongo::Filter("userId", "Tester")), 0);
  EXPECT_EQ(*sessions().Count(mongo::Filter("userId", "Other")), 1) << "another user's session stays";

  EXPECT_EQ(Output("Tester"), "Tester has no stored sessions\n");
  EXPECT_EQ(Output("Tester", true), "dropped 0 sessions of Tester\n");
}

TEST_F(AdminSessionsTest, AnUnreadableSessionIsAnErrorThatDoesNotShowItsID) {
  // Holds text where a date belongs. The whole message is compared below: it names the key and the
  // two types, but neither the ID nor the stored value.
  mongo::Builder broken;
  broken.Str("_id", Hex('e')).Str("time", "yesterday").Str("userId", "Tester");
  ASSERT_TRUE(sessions().InsertOne(std::move(broken).Build()));
  auto listed = ListSessions(sessions(), "Tester");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message(), "a stored session is unreadable: key \"time\" holds string, not date");
}

}  // namespace
}  // namespace taldex::admin
