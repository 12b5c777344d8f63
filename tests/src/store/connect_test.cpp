/*
 * Checks connecting to a MongoDB server: which database is kept, that registered set-up functions
 * run as part of connecting, and which errors come back. Connection state and set-up functions
 * live in a registry shared by the whole process, so the fixture clears it before and after each
 * test. The tests that connect take host and port from the environment.
 */
#include <gtest/gtest.h>

#include "store/store.h"
#include "support/db_fixture.h"

namespace taldex::store {
namespace {

std::string Host() { return testing::EnvOr("TALDEX_MONGO_HOST", "127.0.0.1"); }
int64_t Port() { return std::stoll(testing::EnvOr("TALDEX_MONGO_PORT", "27117")); }

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TALDEX_REQUIRE_STACK_VAR("TALDEX_MONGO_PORT");
    // A set-up function left from an earlier test would otherwise run again on the next connect,
    // with references to locals that are gone.
    ClearRegistryForTesting();
  }
  void TearDown() override { ClearRegistryForTesting(); }
};

TEST_F(ConnectTest, KeepsTheDatabaseAndRunsTheSetUp) {
  const std::string name = testing::UniqueDbName("store");
  std::string seen;
  HandleInit([&](const mongo::Database& db) { seen = db.name(); });
  // A password without a user name: no authentication (the stand-in has none).
  auto status = ConnectDB(Host(), Port(), name, "", "unused", "SCRAM-SHA-256");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(DatabaseName(), name);
  EXPECT_EQ(seen, name);
  // A client of its own drops the uniquely named database, so the run leaves nothing on the
  // server.
  auto client = testing::ConnectTestClient();
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->GetDatabase(name).Drop());
}

TEST_F(ConnectTest, AnEmptyDatabaseNameMeansTest) {
  ASSERT_TRUE(ConnectDB(Host(), Port(), "", "", "", ""));
  EXPECT_EQ(DatabaseName(), "test");
}

TEST_F(ConnectTest, FailuresAreTheDriversErrors) {
  struct Case {
    const char* name;
    std::string host;
    int64_t port;
    std::string user;
    const char* contains;
  };
  // Port 0 is already refused when the address is parsed, while port 1 is a valid address at which
  // no server is found.
  const Case cases[] = {
      {"nothing listens", "127.0.0.1", 1, "", "No suitable servers found"},
      {"port missing from the configuration", Host(), 0, "", "Invalid host string in URI"},
      {"credentials refused", Host(), Port(), "nobody", ""},  // the text differs between servers
  };
  for (const auto& c : cases) {
    auto status = ConnectDB(c.host, c.port, testing::UniqueDbName("store"), c.user, "wrong", "");
    ASSERT_FALSE(status) << c.name;
    EXPECT_NE(status.error().message().find(c.contains), std::string::npos) << c.name << ": " << status.error().message();
  }
}

}  // namespace
}  // namespace taldex::store
