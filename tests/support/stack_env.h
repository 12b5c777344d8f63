// Test access to the local stack of peers (tools/stack/start.sh writes env.sh).
//
// Tests that need a peer call RequireStackVar; without the variable a developer
// run skips the test with a hint, while a CI run (CI set) fails it, so a broken
// stack can never pass as a green run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace taldex::testing {

inline std::string EnvOr(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// True when the environment names a real MongoDB (TALDEX_REAL_MONGO_URI), which
// tests that need what the stand-in lacks ($text, expiry) require.
inline bool HasRealMongo() { return !EnvOr("TALDEX_REAL_MONGO_URI").empty(); }

}  // namespace taldex::testing

// Skips (developer run) or fails (CI) the current test when NAME is not set.
#define TALDEX_REQUIRE_STACK_VAR(name)                                                           \
  do {                                                                                          \
    if (::taldex::testing::EnvOr(name).empty()) {                                               \
      if (!::taldex::testing::EnvOr("CI").empty()) FAIL() << name " not set: stack not started"; \
      GTEST_SKIP() << name " not set; run tools/stack/start.sh and source its env.sh";           \
    }                                                                                           \
  } while (0)
