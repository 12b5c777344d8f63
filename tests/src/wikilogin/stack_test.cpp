// The login check against the MediaWiki of the local stack (tools/stack).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "support/stack_env.h"
#include "wikilogin/wikilogin.h"

namespace taldex::wikilogin {
namespace {

using taldex::testing::EnvOr;

class StackWikiTest : public ::testing::Test {
 protected:
  // Only the URL decides whether the test runs; the user and password fall back to empty strings.
  void SetUp() override { TALDEX_REQUIRE_STACK_VAR("TALDEX_WIKI_URL"); }
  std::string url_ = EnvOr("TALDEX_WIKI_URL");
  std::string user_ = EnvOr("TALDEX_WIKI_USER");
  std::string password_ = EnvOr("TALDEX_WIKI_PASSWORD");
};

TEST_F(StackWikiTest, AcceptsTheTestAccount) {
  base::Status status = Check(url_, user_, password_);
  // The streamed message is evaluated only on failure, when an error exists to be read.
  EXPECT_TRUE(status.has_value()) << status.error().message();
}

// MediaWiki (since 1.27) answers every refused password login with "Failed".
TEST_F(StackWikiTest, RefusalsCarryTheWikisWord) {
  // Two near misses, one character too long and one too short, then an unrelated password and an
  // unknown user. All must give the same message, so the answer does not reveal whether the
  // account exists.
  const std::array<std::pair<std::string, std::string>, 4> refused{{
      {user_, password_ + "x"},
      {user_, password_.substr(0, password_.size() - 1)},
      {user_, "wrong password"},
      {"No such user 4f1c9e", password_},
  }};
  for (const auto& [user, password] : refused) {
    base::Status status = Check(url_, user, password);
    ASSERT_FALSE(status.has_value()) << user;
    EXPECT_EQ(status.error().message(), "Error logging in: Failed") << user;
  }
  // Refusals do not lock the account out of the test wiki.
  EXPECT_TRUE(Check(url_, user_, password_).has_value());
}

TEST_F(StackWikiTest, ConcurrentChecksShareNothing) {
  // Sized before the threads start, so each writes its own element and the vector never
  // reallocates.
  std::vector<base::Status> results(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    // Captures i by value because the loop changes it while the threads run. Checks 1 and 3 use
    // the right password and 0 and 2 a wrong one, so a result mixed up between threads shows.
    threads.emplace_back([&, i] { results[i] = Check(url_, user_, i % 2 ? password_ : password_ + "!"); });
  }
  for (auto& thread : threads) thread.join();
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].has_value(), i % 2 == 1) << i;
  }
}

}  // namespace
}  // namespace taldex::wikilogin
