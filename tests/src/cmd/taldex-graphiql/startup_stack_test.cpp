// Start-up of the server against the local stack: failures that come after
// the database answered.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <regex>

#include "server_process.h"
#include "support/db_fixture.h"
#include "support/stack_env.h"

namespace taldex::testing {
namespace {

// Runs the server binary with the local stack's own configuration, spoiled in one respect by each
// test, and checks the exit status and the last log line. SetUp loads that configuration and gives
// it a database name of its own, a test then changes it or occupies the port, and Run writes it
// out and waits for the child. The port lock has to be taken before Run.
const std::string kStamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

class StartupStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TALDEX_REQUIRE_STACK_VAR("TALDEX_MONGO_PORT");
    std::string path = EnvOr("TALDEX_STACK_DIR", "/tmp/taldex-stack") + "/config.json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    boost::system::error_code ec;
    boost::json::value parsed = boost::json::parse(text.str(), ec);
    ASSERT_FALSE(ec) << "no stack configuration at " << path;
    config_ = parsed.as_object();
    // Set after the configuration has parsed, so an empty name tells TearDown, which also runs
    // after a failed SetUp, that there is nothing to drop.
    database_ = UniqueDbName("startup");
    config_["database"].as_object()["db"] = database_;
  }

  void TearDown() override {
    if (database_.empty()) return;
    mongo::ConnectOptions options;
    options.host = EnvOr("TALDEX_MONGO_HOST", "127.0.0.1");
    options.port = std::stoll(EnvOr("TALDEX_MONGO_PORT", "27117"));
    options.timeout = std::chrono::seconds(10);
    // Clean-up is best effort: a failed connection or drop does not fail the test.
    if (auto client = mongo::Client::Connect(options)) (void)client->GetDatabase(database_).Drop();
  }

  // The folder goes away on return. That is late enough, as the child has ended by then and its
  // log has been copied into the outcome.
  Outcome Run(bool watch_port) {
    TempFolder folder;
    folder.Write("config.json", boost::json::serialize(config_));
    return RunUntilExit(TALDEX_SERVER_BIN, folder.path(), watch_port);
  }

  boost::json::object config_;
  std::string database_;
};

TEST_F(StartupStackTest, UnreachableObjectStoreEndsStartUp) {
  // The database settings stay valid, so start-up gets past the database and fails at the object
  // store.
  config_["space"].as_object()["host"] = "127.0.0.1:" + std::to_string(UnusedPort());
  PortLock lock;
  Outcome outcome = Run(/*watch_port=*/true);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 1) << outcome.log;
  EXPECT_FALSE(outcome.ever_listened);
  EXPECT_TRUE(std::regex_match(LastLine(outcome.log), std::regex(kStamp + "Failed to init store: .+"))) << outcome.log;
}

TEST_F(StartupStackTest, TakenPortEndsTheProcessWithTheListenError) {
  PortLock lock;
  // The test itself listens on port 17000, on loopback. Address reuse lets it
  // bind beside connections of an earlier server still in TIME_WAIT; a
  // listening socket still blocks the server's bind.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kServerPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port 17000 is busy without the lock";
  ASSERT_EQ(listen(fd, 1), 0);
  // The port is not watched here, because the test's own listener would answer the probe. That
  // listener has to stay open until Run returns.
  Outcome outcome = Run(/*watch_port=*/false);
  close(fd);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 1) << outcome.log;
  // Rules out that start-up ended at the store, before it tried the port.
  EXPECT_EQ(outcome.log.find("Failed to init store"), std::string::npos) << outcome.log;
  EXPECT_TRUE(std::regex_match(LastLine(outcome.log),
                               std::regex(kStamp + "listen tcp :17000: bind: Address already in use")))
      << outcome.log;
}

}  // namespace
}  // namespace taldex::testing
