// Init against the local stack: database and object store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <boost/json.hpp>

#include "config/config.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "store/store.h"
#include "support/db_fixture.h"

namespace taldex::store {
namespace {

TEST(Init, ConnectsOnceAndRunsTheSetUpOnce) {
  TALDEX_REQUIRE_STACK_VAR("TALDEX_MONGO_PORT");
  TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_HOST");
  // Start-up dials host and port, so this runs against the stack's server even
  // when a real MongoDB is named for the other tests.
  const std::string name = testing::UniqueDbName("init");
  boost::json::object config = {
      {"database", {{"host", testing::EnvOr("TALDEX_MONGO_HOST", "127.0.0.1")},
                    {"port", std::stoll(testing::EnvOr("TALDEX_MONGO_PORT"))},
                    {"db", name}}},
      {"space", {{"host", testing::EnvOr("TALDEX_S3_HOST")},
                 {"accessKey", testing::EnvOr("TALDEX_S3_ACCESS_KEY")},
                 {"secretKey", testing::EnvOr("TALDEX_S3_SECRET_KEY")},
                 {"bucket", testing::EnvOr("TALDEX_S3_BUCKET")},
                 {"maxSize", 1024},
                 {"root", "init"},
                 {"caBundle", testing::EnvOr("TALDEX_S3_CA_FILE")}}},
  };
  const std::string path = std::filesystem::temp_directory_path() / (name + ".json");
  std::ofstream(path) << boost::json::serialize(config);
  config::SetGlobalPathsForTesting({path});
  int runs = 0;
  mongo::Collection kept;
  HandleInit([&](const mongo::Database& db) {
    ++runs;
    EXPECT_EQ(db.name(), name);
    kept = db.GetCollection("kept");
  });
  auto first = Init();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(Init());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(DatabaseName(), name);
  std::filesystem::remove(path);
  EXPECT_TRUE(kept.InsertOne(std::move(mongo::Builder().Int("n", 1)).Build()));

  // The orderly end closes the connection under every handle a set-up kept.
  ASSERT_TRUE(Close(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  auto refused = kept.InsertOne(std::move(mongo::Builder().Int("n", 2)).Build());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(mongo::kNotConnected));

  mongo::ConnectOptions stack;
  stack.host = testing::EnvOr("TALDEX_MONGO_HOST", "127.0.0.1");
  stack.port = std::stoll(testing::EnvOr("TALDEX_MONGO_PORT"));
  auto client = mongo::Client::Connect(stack);
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_TRUE(client->GetDatabase(name).Drop());
}

}  // namespace
}  // namespace taldex::store
