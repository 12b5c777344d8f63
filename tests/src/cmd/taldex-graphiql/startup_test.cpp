// Start-up failures of the server that need no peer: the process logs why and
// exits with status 1, never listening.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>

#include "server_process.h"

namespace taldex::testing {
namespace {

// Every log line starts with the local date and time.
const std::string kStamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

TEST(StartupTest, FailsBeforeListeningWhenConfigurationOrDatabaseIsMissing) {
  struct Case {
    const char* name;
    std::string config;  // empty: no configuration file at all
    std::string last_line;
  };
  const std::string database_down = R"({"database": {"host": "127.0.0.1", "port": )" +
                                    std::to_string(UnusedPort()) + R"(, "db": "startup_down"}})";
  const std::vector<Case> cases = {
      {"database down", database_down, kStamp + "Failed to init store: .+"},
      {"no configuration file", "", kStamp + "Failed to load configuration files"},
  };
  PortLock lock;
  ASSERT_TRUE(lock.held());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.config.empty() && std::filesystem::exists("/etc/orvane/taldex.json")) {
      std::cout << "not run: a system-wide configuration file exists on this machine\n";
      continue;
    }
    TempFolder folder;
    if (!c.config.empty()) folder.Write("config.json", c.config);
    Outcome outcome = RunUntilExit(TALDEX_SERVER_BIN, folder.path(), /*watch_port=*/true);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1) << outcome.log;
    EXPECT_FALSE(outcome.ever_listened);
    EXPECT_TRUE(std::regex_match(LastLine(outcome.log), std::regex(c.last_line))) << outcome.log;
  }
}

}  // namespace
}  // namespace taldex::testing
