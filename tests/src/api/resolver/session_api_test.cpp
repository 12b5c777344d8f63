// The session fields of the API, in-process: who is logged in, the user's
// permissions in stored order, and a logout that leaves nobody logged in.
// Logging in against the wiki is covered end to end (tests/e2e).
#include <gtest/gtest.h>

#include "api_test_support.h"

namespace taldex::api {
namespace {

using boost::json::parse;
using testing::ContextOf;
using testing::Execute;

class SessionApiTest : public testing::ApiTest {};

TEST_F(SessionApiTest, SessionShowsTheLoggedInUser) {
  AddUser("alice", {"post.move", "member", "channel.add"});
  struct Case {
    std::string name;
    std::string user;
    std::string answer;
  };
  const Case cases[] = {
      {"nobody logged in", "", R"({"data": {"session": {"user": null}}})"},
      {"a stored user, permissions in stored order", "alice",
       R"({"data": {"session": {"user": {"id": "alice", "permissions": ["post.move", "member", "channel.add"]}}}})"},
      {"a session whose user record cannot be read", "ghost", R"({"data": {"session": {"user": null}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Execute(ContextOf(c.user), "{ session { user { id permissions } } }"), parse(c.answer));
  }
}

TEST_F(SessionApiTest, LogoutLeavesNobodyLoggedIn) {
  AddUser("alice", {"member"});
  for (const std::string user : {"alice", ""}) {
    SCOPED_TRACE(user);
    const base::Context ctx = ContextOf(user);
    EXPECT_EQ(Execute(ctx, "mutation { logout { user { id } } }"), parse(R"({"data": {"logout": {"user": null}}})"));
    EXPECT_EQ(Execute(ctx, "{ session { user { id } } }"), parse(R"({"data": {"session": {"user": null}}})"))
        << "the request's session is logged out";
  }
}

}  // namespace
}  // namespace taldex::api
