// Start-up failures of the server that need no peer: the process logs why and
// exits with status 1, never listening.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>

#include "http/server.h"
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

// A port that takes connections and never answers: a server's start-up waits
// for such a database (up to its 30 s bound), which leaves time to look at the
// running process.
class SilentPort {
 public:
  SilentPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 16);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(fd_); }
  std::string DatabaseConfig() const {
    return R"({"database": {"host": "127.0.0.1", "port": )" + std::to_string(port_) + R"(, "db": "startup_down"}})";
  }

 private:
  int fd_;
  uint16_t port_ = 0;
};

TEST(StartupTest, OpenFileLimitIsRaisedToWhatTheConnectionBoundNeeds) {
  const uint64_t needed = http::DescriptorsNeeded(http::ServerOptions{});
  PortLock lock;
  ASSERT_TRUE(lock.held());
  TempFolder folder;
  SilentPort database;
  folder.Write("config.json", database.DatabaseConfig());
  // The usual default of 1024, with room above it.
  rlimit room{1024, static_cast<rlim_t>(needed + 100)};
  pid_t pid = StartChild(TALDEX_SERVER_BIN, folder.path(), {.open_files = room});
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + kExitGuard;
  while (SoftOpenFileLimit(pid) != needed && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(SoftOpenFileLimit(pid), needed);
  // Stopped while it still waits for the database: nothing to answer yet.
  kill(pid, SIGTERM);
  Outcome outcome = WaitForExit(pid, folder.path(), /*watch_port=*/false);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0) << outcome.log;
  EXPECT_TRUE(std::regex_match(LastLine(outcome.log), std::regex(kStamp + "Stopped on SIGTERM during start-up")))
      << outcome.log;
}

TEST(StartupTest, RefusesToStartWhenTheHardOpenFileLimitIsTooLow) {
  const uint64_t needed = http::DescriptorsNeeded(http::ServerOptions{});
  PortLock lock;
  ASSERT_TRUE(lock.held());
  TempFolder folder;
  SilentPort database;
  folder.Write("config.json", database.DatabaseConfig());
  rlimit low{1024, 1024};
  Outcome outcome = RunUntilExit(TALDEX_SERVER_BIN, folder.path(), /*watch_port=*/true, {.open_files = low});
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 1) << outcome.log;
  EXPECT_FALSE(outcome.ever_listened);
  EXPECT_TRUE(std::regex_match(LastLine(outcome.log),
                               std::regex(kStamp + "Failed to raise the open-file limit: " + std::to_string(needed) +
                                          " open files needed, the hard limit allows 1024")))
      << outcome.log;
}

}  // namespace
}  // namespace taldex::testing
