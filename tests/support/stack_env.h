// Test access to the local stack of peers (tools/stack/start.sh writes env.sh).
//
// Tests that need a peer call TALDEX_REQUIRE_STACK_VAR; without the variable a
// developer's run skips the test with a hint, while the test command (which
// sets TALDEX_REQUIRE_STACK) and CI (CI set) fail it, so a broken stack can
// never pass as a green run.
//
// Tests that need what only a real MongoDB has ($text search) are declared with
// TALDEX_REAL_MONGO_TEST_F instead of TEST_F: they exist only when
// TALDEX_REAL_MONGO_URI names one, so they neither skip nor pass unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace taldex::testing {

inline std::string EnvOr(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// True when a missing peer fails a test instead of skipping it.
inline bool StackRequired() { return !EnvOr("TALDEX_REQUIRE_STACK").empty() || !EnvOr("CI").empty(); }

// True when the environment names a real MongoDB (TALDEX_REAL_MONGO_URI).
inline bool HasRealMongo() { return !EnvOr("TALDEX_REAL_MONGO_URI").empty(); }

// Registers the test Case of the fixture's suite when a real MongoDB is named.
template <class Fixture, class Case>
bool RegisterRealMongoTest(const char* suite, const char* name, const char* file, int line) {
  if (!HasRealMongo()) return false;
  ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line, []() -> Fixture* { return new Case(); });
  return true;
}

}  // namespace taldex::testing

// Skips (developer's run) or fails (test command, CI) the current test when NAME is not set.
#define TALDEX_REQUIRE_STACK_VAR(name)                                                         \
  do {                                                                                        \
    if (::taldex::testing::EnvOr(name).empty()) {                                             \
      if (::taldex::testing::StackRequired()) FAIL() << name " not set: stack not started";   \
      GTEST_SKIP() << name " not set; run tools/stack/start.sh and source its env.sh";         \
    }                                                                                         \
  } while (0)

// TEST_F for a test that needs a real MongoDB: registered only when
// TALDEX_REAL_MONGO_URI is set (discovery runs in the test's environment).
#define TALDEX_REAL_MONGO_TEST_F(fixture, name)                                                     \
  class fixture##_##name##_RealMongoTest : public fixture {                                         \
   public:                                                                                          \
    void TestBody() override;                                                                       \
  };                                                                                                \
  [[maybe_unused]] static const bool fixture##_##name##_registered =                                \
      ::taldex::testing::RegisterRealMongoTest<fixture, fixture##_##name##_RealMongoTest>(#fixture, #name, \
                                                                                          __FILE__, __LINE__); \
  void fixture##_##name##_RealMongoTest::TestBody()
