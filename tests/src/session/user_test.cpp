// Users, permissions, session IDs and the session in the context: everything
// of the session package that needs no database.
#include <gtest/gtest.h>

#include <set>

#include "session/session.h"
#include "session/user.h"
#include "session_test_support.h"

namespace taldex::session {
namespace {

TEST(Permitted, ComparesExactlyWithoutHierarchy) {
  struct Case {
    const char* name;
    // Held permissions are plain strings, so the cases can include wildcards, wrong case and stray
    // spaces. The asked ones are of type Permission, which accepts only names from the permission
    // table.
    std::vector<std::string> held;
    std::vector<Permission> asked;
    bool want;
  };
  // One match among the asked permissions is enough: holding story.add satisfies a request for
  // log.edit or story.add. An empty request therefore matches nothing and is refused, even for a
  // user with permissions.
  const Case cases[] = {
      {"one of two asked is held", {"story.add"}, {"log.edit", "story.add"}, true},
      {"the only one asked", {"member", "post.add"}, {"post.add"}, true},
      {"none held", {"member"}, {"post.add"}, false},
      {"member grants nothing else", {"member"}, {"channel.add", "post.edit"}, false},
      {"no prefix hierarchy", {"post"}, {"post.add"}, false},
      {"no wildcard", {"post.*", "*"}, {"post.add"}, false},
      {"no case folding", {"Post.Add"}, {"post.add"}, false},
      {"no trimming", {"post.add "}, {"post.add"}, false},
      {"empty list asked", {"member", "post.add"}, {}, false},
      {"user without permissions", {}, {"member"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    User user{.ID = "alice", .Nick = "", .Permissions = c.held};
    EXPECT_EQ(user.Permitted(std::span<const Permission>(c.asked)), c.want);
  }
  User user{.ID = "alice", .Nick = "", .Permissions = {"file.upload"}};
  EXPECT_TRUE(user.Permitted({"file.upload"}));
  EXPECT_FALSE(user.Permitted({}));
}

TEST(DefaultPermissions, TheSixInOrderAsAFreshList) {
  const std::vector<std::string> want = {"member", "log.edit", "log.reorder", "post.edit", "post.move", "file.upload"};
  auto first = DefaultPermissions();
  EXPECT_EQ(first, want);
  // Clearing the first list would empty the second as well if both calls handed out one shared
  // list.
  first.clear();
  EXPECT_EQ(DefaultPermissions(), want) << "each call makes its own list";
}

TEST(SessionID, SixtyFourLowerCaseHexDigitsNeverRepeated) {
  std::set<std::string> seen;
  // Each round checks length, alphabet and uniqueness; insert reports false when the set already
  // holds the ID.
  for (int i = 0; i < 200; ++i) {
    auto id = NewSessionID();
    ASSERT_TRUE(id) << id.error().message();
    ASSERT_EQ(id->size(), 64u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
    EXPECT_TRUE(seen.insert(*id).second) << "repeated session ID";
  }
}

TEST(SessionContext, CarriesTheSessionAndDefaultsToAnonymous) {
  // A context without a session gives an empty Session, not null, so callers can ask for its user
  // without checking the pointer first.
  auto anonymous = FromContext(base::Context());
  ASSERT_NE(anonymous, nullptr);
  EXPECT_EQ(anonymous->ID(), "");
  EXPECT_EQ(anonymous->UserID(), "");
  EXPECT_TRUE(anonymous->Time().IsZero());
  EXPECT_EQ(anonymous->User(), nullptr);

  auto session = std::make_shared<Session>(nullptr, std::string(64, 'a'), base::Now(), "alice");
  base::Context ctx = contextWithSession(base::Context(), session);
  // Compares shared pointers, so the context must return this very session and not an equal copy.
  EXPECT_EQ(FromContext(ctx), session);
  // Values added on top (the batch loader) keep the session reachable.
  static const base::ContextKey<int> other{{"other"}};
  EXPECT_EQ(FromContext(ctx.With(other, std::make_shared<int>(1))), session);
}

TEST(SessionLogout, WithoutALoginStillDropsTheCookie) {
  http::Response response;
  Session session(&response);
  session.Logout();
  auto cookies = testing::SetCookies(response);
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "orvane_session");
  EXPECT_EQ(cookies[0].value, "");
  // A cookie is dropped by sending it again with an expiry in the past, here the start of 1970.
  // The maps are compared whole, so a missing or additional attribute fails too.
  EXPECT_EQ(cookies[0].attributes, (std::map<std::string, std::string>{
                                       {"Expires", "Thu, 01 Jan 1970 00:00:00 GMT"},
                                       {"HttpOnly", ""},
                                       {"SameSite", "Lax"},
                                   }));
  EXPECT_EQ(session.ID(), "");
  EXPECT_EQ(session.User(), nullptr);

  // A session may be built without a response, as the context test above does, so Logout must cope
  // with a null one.
  Session without_response(nullptr);
  without_response.Logout();  // nowhere to set a cookie; nothing fails
}

}  // namespace
}  // namespace taldex::session
