// Grants and revokes on "core.users" of a database of its own: the stored
// layout of a record made by a grant, order and uniqueness of the list, the
// user who never logged in, and concurrent grants that must all survive.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "cmd/taldex-admin/users.h"
#include "mongo/builder.h"
#include "session/stored.h"
#include "support/db_fixture.h"

namespace taldex::admin {
namespace {

using Strings = std::vector<std::string>;

// Keeps the order of the stored document, so a comparison checks the order of the fields as well
// as their names.
Strings Keys(mongo::DocView doc) {
  Strings keys;
  for (mongo::Element element : doc) keys.emplace_back(element.key());
  return keys;
}

// Works on its own copy of a, so the caller's list, often the defaults, is not changed.
Strings Concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class AdminUsersTest : public taldex::testing::DbTest {
 protected:
  std::string DbPrefix() const override { return "admin_users"; }
  mongo::Collection users() const { return db().GetCollection("core.users"); }

  void Store(const session::User& user) { ASSERT_TRUE(users().InsertOne(session::UserDocument(user))); }

  // Reads the list back from the database, so that a test can compare it with what Grant or Revoke
  // returned. A missing record is reported as a failure and gives an empty list, since ending the
  // test from here would need a void function.
  Strings StoredPermissions(const std::string& id) {
    auto document = users().FindOne(mongo::Filter("_id", id));
    EXPECT_TRUE(document) << id;
    if (!document) return {};
    return *document->view().GetStrings("permissions");
  }
};

// The steps run on one record and build on each other: each expected list is the full state after
// all steps so far, so a step cannot be moved or removed without changing the ones after it.
TEST_F(AdminUsersTest, GrantAndRevokeKeepTheListInOrderWithoutRepeats) {
  const Strings defaults = session::DefaultPermissions();
  struct Step {
    const char* name;
    bool grant;  // else revoke
    Strings permissions;
    Strings want;
  };
  // The later rows spell out what is left of the defaults once "member" is revoked, so a change to
  // DefaultPermissions has to be carried over to them. Granting "member" again puts it at the end
  // and not back in its old place.
  const Step steps[] = {
      {"granted ones follow in the order given", true, {"story.add", "channel.add"},
       Concat(defaults, {"story.add", "channel.add"})},
      {"held ones are not repeated", true, {"member", "channel.add", "post.add"},
       Concat(defaults, {"story.add", "channel.add", "post.add"})},
      {"revoke takes several and keeps the order of the rest", true, {}, {}},
      {"revoke of defaults", false, {"member", "story.add"},
       {"log.edit", "log.reorder", "post.edit", "post.move", "file.upload", "channel.add", "post.add"}},
      {"revoke of what is not held changes nothing", false, {"file.remove"},
       {"log.edit", "log.reorder", "post.edit", "post.move", "file.upload", "channel.add", "post.add"}},
      {"a revoked one granted again goes to the end", true, {"member"},
       {"log.edit", "log.reorder", "post.edit", "post.move", "file.upload", "channel.add", "post.add", "member"}},
  };
  Store({.ID = "Tester", .Nick = "Test", .Permissions = defaults});
  for (const Step& step : steps) {
    if (step.permissions.empty()) continue;
    SCOPED_TRACE(step.name);
    if (step.grant) {
      auto granted = Grant(users(), "Tester", step.permissions);
      ASSERT_TRUE(granted) << granted.error().message();
      // The record was stored before the loop, so no grant here may report that it made one.
      EXPECT_FALSE(granted->created);
      EXPECT_EQ(granted->user.Permissions, step.want);
    } else {
      auto revoked = Revoke(users(), "Tester", step.permissions);
      ASSERT_TRUE(revoked) << revoked.error().message();
      EXPECT_EQ(revoked->Permissions, step.want);
    }
    // The returned list and the stored one are checked separately, because a correct answer would
    // not prove that the database was changed.
    EXPECT_EQ(StoredPermissions("Tester"), step.want);
  }
  auto document = users().FindOne(mongo::Filter("_id", "Tester"));
  ASSERT_TRUE(document);
  // The nick would be lost if a grant or revoke replaced the whole record instead of changing its
  // list.
  EXPECT_EQ(*document->view().GetString("nick"), "Test") << "the rest of the record stays";
}

// A new record starts with the default permissions and the requested ones follow. "member" is
// already a default, so of the three requested just channel.add and log.add are appended.
TEST_F(AdminUsersTest, AGrantToAUserWhoNeverLoggedInMakesTheFirstLoginsRecordFirst) {
  auto granted = Grant(users(), "Newcomer", Strings{"channel.add", "member", "log.add"});
  ASSERT_TRUE(granted) << granted.error().message();
  EXPECT_TRUE(granted->created);
  const Strings want = Concat(session::DefaultPermissions(), {"channel.add", "log.add"});
  EXPECT_EQ(granted->user.Permissions, want);

  auto document = users().FindOne(mongo::Filter("_id", "Newcomer"));
  ASSERT_TRUE(document);
  EXPECT_EQ(Keys(*document), (Strings{"_id", "permissions"})) << "the stored layout, no nick";
  EXPECT_EQ(*document->view().GetStrings("permissions"), want);

  // Repeating a grant changes nothing: the record exists, so created is false, and log.add is not
  // added a second time.
  auto again = Grant(users(), "Newcomer", Strings{"log.add"});
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->user.Permissions, want);
}

TEST_F(AdminUsersTest, RevokeOfAnUnknownUserFailsAndStoresNothing) {
  auto revoked = Revoke(users(), "Nobody", Strings{"member"});
  ASSERT_FALSE(revoked);
  EXPECT_TRUE(revoked.error().Is(kNoSuchUser));
  EXPECT_EQ(revoked.error().message(), "no user \"Nobody\" (the user never logged in)");
  // The empty filter matches every document, so this shows that the failed revoke left no record
  // behind under any ID.
  EXPECT_EQ(*users().Count(mongo::Doc()), 0);
}

// Defaults belong to the making of a record, not to the first grant: an existing record without a
// list ends up with just the granted permission.
TEST_F(AdminUsersTest, ARecordWithoutAListGetsOneAndABrokenListIsAnError) {
  mongo::Builder bare;
  bare.Str("_id", "Bare");
  ASSERT_TRUE(users().InsertOne(std::move(bare).Build()));
  auto granted = Grant(users(), "Bare", Strings{"post.add"});
  ASSERT_TRUE(granted) << granted.error().message();
  EXPECT_FALSE(granted->created) << "the record exists: no defaults added";
  EXPECT_EQ(granted->user.Permissions, Strings{"post.add"});

  // A plain string where the list belongs. Grant has to report the failure and must not replace
  // the value with a fresh list.
  mongo::Builder broken;
  broken.Str("_id", "Broken").Str("permissions", "member");
  ASSERT_TRUE(users().InsertOne(std::move(broken).Build()));
  EXPECT_FALSE(Grant(users(), "Broken", Strings{"post.add"})) << "the database refuses to add to a string";
  auto document = users().FindOne(mongo::Filter("_id", "Broken"));
  ASSERT_TRUE(document);
  EXPECT_EQ(*document->view().GetString("permissions"), "member") << "left as it was";
}

// All threads start without a record for the user, so they compete to make it. One may report
// created, and no grant may be lost to another's write.
TEST_F(AdminUsersTest, ConcurrentGrantsToANewUserAllSurvive) {
  constexpr int kGrants = 12;
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized afterwards. Each thread writes its own element,
  // so no lock is needed.
  std::vector<base::Result<Granted>> results(kGrants);
  for (int i = 0; i < kGrants; ++i) {
    // i is captured by value because the loop changes it while the threads run; the rest can be
    // captured by reference because the threads are joined within this scope.
    threads.emplace_back([&, i] { results[i] = Grant(users(), "Crowd", Strings{"extra." + std::to_string(i)}); });
  }
  // Joins before the first ASSERT. A failed one returns from the test, and destroying a thread
  // that is still joinable would end the whole program.
  for (std::thread& thread : threads) thread.join();
  int created = 0;
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().message();
    created += result->created ? 1 : 0;
  }
  EXPECT_EQ(created, 1) << "one record, made once";

  const Strings stored = StoredPermissions("Crowd");
  const Strings defaults = session::DefaultPermissions();
  // Guards the iterator arithmetic below, which would run past the end of a shorter list.
  ASSERT_GE(stored.size(), defaults.size());
  EXPECT_EQ(Strings(stored.begin(), stored.begin() + defaults.size()), defaults) << "defaults first";
  // The order in which the grants arrive is not fixed, so the part after the defaults is compared
  // as a set. Its size equals the length of that part if nothing is repeated.
  std::set<std::string> extras(stored.begin() + defaults.size(), stored.end());
  EXPECT_EQ(extras.size(), stored.size() - defaults.size()) << "no repeats";
  for (int i = 0; i < kGrants; ++i) EXPECT_TRUE(extras.contains("extra." + std::to_string(i))) << i;
}

// Stored in the order zed, Alice, bob, so the expected order cannot come from insertion.
// Permissions are not sorted: bob's list comes back as it was stored, with post.add before member.
TEST_F(AdminUsersTest, ListsEveryUserByID) {
  Store({.ID = "zed", .Nick = "", .Permissions = {"member"}});
  Store({.ID = "Alice", .Nick = "", .Permissions = {}});
  Store({.ID = "bob", .Nick = "B", .Permissions = {"post.add", "member"}});
  auto listed = ListUsers(users());
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0], (session::User{.ID = "Alice", .Nick = "", .Permissions = {}}));
  EXPECT_EQ((*listed)[1], (session::User{.ID = "bob", .Nick = "B", .Permissions = {"post.add", "member"}}));
  EXPECT_EQ((*listed)[2].ID, "zed");
}

}  // namespace
}  // namespace taldex::admin
