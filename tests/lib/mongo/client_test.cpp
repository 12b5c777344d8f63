#include "mongo/client.h"

#include <gtest/gtest.h>

#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/internal.h"
#include "support/db_fixture.h"

namespace mongo {
namespace {

TEST(Client, ConnectsPingsAndNamesTheDefaultDatabase) {
  TALDEX_REQUIRE_STACK_VAR("TALDEX_MONGO_PORT");
  ConnectOptions options;
  options.host = taldex::testing::EnvOr("TALDEX_MONGO_HOST", "127.0.0.1");
  options.port = std::stoll(taldex::testing::EnvOr("TALDEX_MONGO_PORT"));
  auto client = Client::Connect(options);
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ(client->default_database(), "test");
  EXPECT_TRUE(client->Ping());
  options.database = "archive";
  EXPECT_EQ(Client::Connect(options)->default_database(), "archive");
}

TEST(Client, ConnectFailsWithTheDriversError) {
  struct Case {
    std::string host;
    int64_t port;
    const char* contains;
  };
  const Case cases[] = {
      {"127.0.0.1", 1, "No suitable servers found"},  // nothing listens on port 1
      {"127.0.0.1", 0, "Invalid"},                    // a missing port in the configuration
      {"evil@host/x?authSource=x", 27017, "invalid database host"},
  };
  for (const auto& c : cases) {
    ConnectOptions options;
    options.host = c.host;
    options.port = c.port;
    auto client = Client::Connect(options);
    ASSERT_FALSE(client) << c.host << ":" << c.port;
    EXPECT_NE(client.error().message().find(c.contains), std::string::npos) << client.error().message();
  }
}

TEST(Client, CredentialsAreNotSplicedIntoTheUri) {
  // A user name with URI syntax in it is a name, not URI parts: the server
  // (which has no such user) is asked with exactly this name, or the stand-in,
  // which ignores authentication, simply answers.
  TALDEX_REQUIRE_STACK_VAR("TALDEX_MONGO_PORT");
  ConnectOptions options;
  options.host = taldex::testing::EnvOr("TALDEX_MONGO_HOST", "127.0.0.1");
  options.port = std::stoll(taldex::testing::EnvOr("TALDEX_MONGO_PORT"));
  options.username = "a@b:c/d?authSource=x";
  options.password = "p@ss:w/rd%";
  options.auth_source = "admin";
  auto client = Client::Connect(options);
  if (client) {
    EXPECT_TRUE(client->Ping());
  } else {
    EXPECT_EQ(client.error().message().find("authSource=x"), std::string::npos) << client.error().message();
    EXPECT_EQ(client.error().message().find("Invalid URI"), std::string::npos) << client.error().message();
  }
  // Either way the driver was handed the name and password as they are (uri_test.cpp checks more).
  auto uri = detail::ConnectionUri(options);
  ASSERT_TRUE(uri) << uri.error().message();
  EXPECT_STREQ(mongoc_uri_get_username(uri->get()), "a@b:c/d?authSource=x");
  EXPECT_STREQ(mongoc_uri_get_password(uri->get()), "p@ss:w/rd%");
  EXPECT_STREQ(mongoc_uri_get_auth_source(uri->get()), "admin");
}

TEST(Client, CloseWaitsForCallsInProgressThenRefusesEveryCall) {
  auto connected = taldex::testing::ConnectTestClient();
  if (!connected) TALDEX_REQUIRE_STACK_VAR("TALDEX_MONGO_PORT");
  ASSERT_TRUE(connected) << connected.error().message();
  Client client = *connected;
  Database db = client.GetDatabase(taldex::testing::UniqueDbName("close"));
  Collection items = db.GetCollection("items");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(items.InsertOne(std::move(Builder().Int("n", i)).Build()));
  {
    // A cursor still open holds its connection: closing gives up at the deadline.
    auto cursor = items.Iterate(DocView(), FindOptions().BatchSize(1));
    ASSERT_TRUE(cursor);
    auto closing = client.Close(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    ASSERT_FALSE(closing);
    EXPECT_EQ(closing.error().message(), "database calls still running");
    // No new call starts meanwhile; the open cursor goes on.
    auto refused = items.Count(DocView());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().Is(kNotConnected));
    EXPECT_TRUE(cursor->Next());
  }
  ASSERT_TRUE(client.Close(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  Collection later = client.GetDatabase(db.name()).GetCollection("items");
  for (const Collection* handle : {&items, &later}) {
    auto status = handle->InsertOne(std::move(Builder().Int("n", 4)).Build());
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(kNotConnected));
  }
  EXPECT_FALSE(client.Ping());
  EXPECT_TRUE(client.Close(std::chrono::steady_clock::now()));  // again: nothing to do
  // The test's database goes with a client of its own.
  auto cleaner = taldex::testing::ConnectTestClient();
  if (cleaner) (void)cleaner->GetDatabase(db.name()).Drop();
}

}  // namespace
}  // namespace mongo
