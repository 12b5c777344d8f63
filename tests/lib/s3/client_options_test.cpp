#include <gtest/gtest.h>

#include "s3/client.h"

namespace s3 {
namespace {

TEST(ClientOptions, HostMustBeANameOrAddressWithOptionalPort) {
  struct Case {
    const char* host;
    bool valid;
  };
  const Case cases[] = {
      {"s3.example.com", true},  {"127.0.0.1:7443", true},  {"localhost", true},      {"[::1]:7443", true},
      {"[::1]", true},           {"nyc3.digitaloceanspaces.com", true},
      {"", false},               {"https://s3.example.com", false}, {"s3.example.com/path", false},
      {"host:0", false},         {"host:65536", false},     {"host:", false},          {"host:12ab", false},
      {"user@host", false},      {"ho st", false},          {":7443", false},          {"[::1", false},
      {"host\r\nX: y", false},   {"[]:1", false},
  };
  for (const Case& c : cases) {
    auto client = Client::New({.host = c.host, .access_key = "a", .secret_key = "s"});
    EXPECT_EQ(client.has_value(), c.valid) << c.host;
    if (!c.valid && !client) {
      EXPECT_NE(client.error().message().find("invalid object store host"), std::string::npos);
    }
  }
}

TEST(ClientOptions, KeysAreRequiredAndTheSecretNeverShows) {
  auto missing = Client::New({.host = "h", .access_key = "a", .secret_key = ""});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "object store access key and secret key must both be set");
  auto bad_host = Client::New({.host = "bad host", .access_key = "a", .secret_key = "TopSecretValue"});
  ASSERT_FALSE(bad_host);
  EXPECT_EQ(bad_host.error().message().find("TopSecretValue"), std::string::npos);
}

TEST(ClientOptions, RefusesBadInputBeforeSending) {
  // Nothing listens on port 9: each case must fail on its own check, not on the connection.
  auto client = Client::New({.host = "127.0.0.1:9", .access_key = "a", .secret_key = "s"});
  ASSERT_TRUE(client);
  base::Context ctx;
  BodyReader reader = [](std::span<char>) -> base::Result<size_t> { return 0; };
  EXPECT_EQ((*client)->PutObject(ctx, "b", "", reader, 0).error().message(), "empty object key");
  EXPECT_EQ((*client)->PutObject(ctx, "", "k", reader, 0).error().message(), "empty bucket name");
  EXPECT_EQ((*client)->PutObject(ctx, "b", "k", reader, -1).error().message(), "invalid object size -1");
  EXPECT_EQ((*client)->PutObject(ctx, "b", "k", reader, 0, {.content_type = "text/plain\r\nX-Evil: 1"})
                .error().message(),
            "invalid request header \"Content-Type\"");
  EXPECT_EQ((*client)->HeadBucket(ctx, "").error().message(), "empty bucket name");

  auto source = std::make_shared<base::CancelSource>();
  source->Cancel();
  auto cancelled = (*client)->HeadObject(base::Context().WithCancel(source), "b", "k");
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().Is(base::kContextCanceled));
}

TEST(ClientOptions, TransportFailureCarriesCurlsText) {
  auto client = Client::New({.host = "127.0.0.1:9", .access_key = "a", .secret_key = "s"});
  ASSERT_TRUE(client);
  auto found = (*client)->HeadBucket(base::Context(), "b");
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().message().find("127.0.0.1"), std::string::npos) << found.error().message();
}

}  // namespace
}  // namespace s3
