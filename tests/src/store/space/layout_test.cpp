/*
 * Checks how the object store's names are put together and how its calls behave without a
 * connection. A folder and a name form a path, the root and the path form the key, and bucket,
 * host and root form the public URL prefix. These are plain string joins that need no server. The
 * remaining tests stay offline too, because the calls are refused before anything is sent.
 */
#include "store/space/layout.h"

#include <gtest/gtest.h>

#include "store/space/space.h"

namespace taldex::store {
namespace {

TEST(SpaceLayout, KeysPathsAndPublicURLs) {
  struct Case {
    std::string root, folder, name;
    std::string path, key;
  };
  // The root is always followed by a slash, even when empty, so the key then starts with one:
  // "/files/F1". Spaces stay as they are in path and key.
  const Case cases[] = {
      {"rp", "files", "F1", "files/F1", "rp/files/F1"},
      {"", "files", "F1", "files/F1", "/files/F1"},
      {"a/b", "files", "x y.png", "files/x y.png", "a/b/files/x y.png"},
  };
  for (const Case& c : cases) {
    const std::string path = ObjectPath(c.folder, c.name);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(ObjectKey(c.root, path), c.key);
  }
  EXPECT_EQ(PublicURLPrefix("taldex", "nyc3.digitaloceanspaces.com", "rp"),
            "https://taldex.nyc3.digitaloceanspaces.com/rp/");
  // The double slash fits the key for an empty root: this prefix plus "files/F1" ends in
  // "//files/F1", which is the host's slash followed by the key "/files/F1".
  EXPECT_EQ(PublicURLPrefix("b", "127.0.0.1:7443", ""), "https://b.127.0.0.1:7443//");
}

TEST(SpaceLayout, UploadsArePublicWithTheirContentType) {
  const s3::PutOptions options = UploadOptions("image/png");
  EXPECT_EQ(options.content_type, "image/png");
  ASSERT_EQ(options.headers.size(), 1u);
  EXPECT_EQ(options.headers[0].first, "x-amz-acl");
  EXPECT_EQ(options.headers[0].second, "public-read");
}

TEST(Space, BeforeConnectingNothingIsSent) {
  int reads = 0;
  // Counting the reads shows that an upload without a connection is refused before any of the
  // caller's content is consumed.
  ContentReader reader = [&](std::span<char>) -> base::Result<size_t> {
    ++reads;
    return 0;
  };
  auto uploaded = UploadFile(base::Context(), "files", "F1", "text/plain", reader, 0);
  ASSERT_FALSE(uploaded);
  EXPECT_EQ(uploaded.error().message(), "object store not connected");
  EXPECT_EQ(RemoveFile("files", "F1").error().message(), "object store not connected");
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(URLFromPath("files/F1"), "files/F1");
}

TEST(Space, ConnectRefusesAnInvalidHostAndKeepsTheSecretOut) {
  auto connected = ConnectSpace("https://store.example.com/x", "access", "Secret-Value-1", "b", 10, "rp", "");
  ASSERT_FALSE(connected);
  EXPECT_NE(connected.error().message().find("invalid object store host"), std::string::npos);
  EXPECT_EQ(connected.error().message().find("Secret-Value-1"), std::string::npos);
}

}  // namespace
}  // namespace taldex::store
