// A database of its own for every test that needs MongoDB.
//
//   class ChannelTest : public taldex::testing::DbTest {
//     void SetUp() override {
//       DbTest::SetUp();
//       if (IsSkipped()) return;
//       taldex::channel::Register();  // idempotent
//       SetupStore();                 // central indexes + registered set-up functions
//     }
//   };
//   TEST_F(ChannelTest, Adds) { ... db().GetCollection("common.channels") ... }
//
// SetUp connects to TALDEX_REAL_MONGO_URI when set, else to the stand-in at
// TALDEX_MONGO_HOST:TALDEX_MONGO_PORT (skipped without it, failed under CI),
// and picks a database named "<prefix>_<random>" so that tests sharing a server
// never meet; TearDown drops it. Give such tests the label "stack" and link
// taldex_test_support, taldex_store and taldex_mongo (a model library brings
// the last two).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/random.h"
#include "mongo/client.h"
#include "store/store.h"
#include "support/stack_env.h"

namespace taldex::testing {

// A client of the test server: the real MongoDB when TALDEX_REAL_MONGO_URI is
// set, else the stand-in. Connects with a short bound so a missing server
// fails a test quickly.
inline base::Result<mongo::Client> ConnectTestClient() {
  const std::string uri = EnvOr("TALDEX_REAL_MONGO_URI");
  if (!uri.empty()) return mongo::Client::ConnectUri(uri, std::chrono::seconds(10));
  mongo::ConnectOptions options;
  options.host = EnvOr("TALDEX_MONGO_HOST", "127.0.0.1");
  options.port = std::stoll(EnvOr("TALDEX_MONGO_PORT", "27117"));
  options.timeout = std::chrono::seconds(10);
  return mongo::Client::Connect(options);
}

// "<prefix>_<12 random base-36 characters>": a valid, unused database name.
inline std::string UniqueDbName(const std::string& prefix = "t") {
  auto suffix = base::RandomBase36(12);
  return prefix + "_" + (suffix ? *suffix : std::string("fallback"));
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasRealMongo()) TALDEX_REQUIRE_STACK_VAR("TALDEX_MONGO_PORT");
    auto client = ConnectTestClient();
    ASSERT_TRUE(client) << "cannot reach the test database: " << client.error().message();
    client_ = *client;
    db_ = client_.GetDatabase(UniqueDbName(DbPrefix()));
  }

  void TearDown() override {
    if (!db_.name().empty()) {
      auto dropped = db_.Drop();
      EXPECT_TRUE(dropped) << dropped.error().message();
    }
  }

  // The prefix of the database name; override to tell tests apart on a server.
  virtual std::string DbPrefix() const { return "t"; }

  const mongo::Client& client() const { return client_; }
  const mongo::Database& db() const { return db_; }

  // Runs the store's set-up on db(): the central indexes, then every set-up
  // function registered so far, in registration order. Fails the test on error.
  void SetupStore() {
    auto status = store::setupDB(db_);
    ASSERT_TRUE(status) << "store set-up failed: " << status.error().message();
  }

 private:
  mongo::Client client_;
  mongo::Database db_;
};

}  // namespace taldex::testing
