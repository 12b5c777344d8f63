// A database and an object-store root of their own, a logged-in uploader, and
// helpers to look into the store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/random.h"
#include "model/file/file.h"
#include "mongo/builder.h"
#include "s3/client.h"
#include "session/session.h"
#include "store/space/space.h"
#include "support/db_fixture.h"

namespace taldex::server::testing {

using taldex::testing::EnvOr;

// Prepares a database, a random key root in the bucket and a session allowed to upload, then lets
// tests look at what an upload left behind. SetUp connects the store used by the code under test
// and, apart from it, an S3 client for the fixture. Keys and Contents read through that client and
// Records counts in the database, so they do not rely on the upload's own answer. TearDown checks
// the temporary folder before it deletes the remaining keys.
inline constexpr int64_t kMaxSize = 4 * 1024 * 1024;
inline constexpr const char* kUploader = "uploader";

class UploadTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base class returns from that call alone, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_HOST");
    session::Register();
    file::Register();
    SetupStore();
    bucket_ = EnvOr("TALDEX_S3_BUCKET");
    // The random root keeps runs that share the bucket from seeing or deleting each other's keys.
    root_ = "upload-" + base::RandomBase36(10).value();
    auto connected = store::ConnectSpace(EnvOr("TALDEX_S3_HOST"), EnvOr("TALDEX_S3_ACCESS_KEY"),
                                         EnvOr("TALDEX_S3_SECRET_KEY"), bucket_, kMaxSize, root_,
                                         EnvOr("TALDEX_S3_CA_FILE"));
    ASSERT_TRUE(connected) << connected.error().message();
    auto client = s3::Client::New({.host = EnvOr("TALDEX_S3_HOST"),
                                   .access_key = EnvOr("TALDEX_S3_ACCESS_KEY"),
                                   .secret_key = EnvOr("TALDEX_S3_SECRET_KEY"),
                                   .ca_file = EnvOr("TALDEX_S3_CA_FILE")});
    ASSERT_TRUE(client) << client.error().message();
    s3_ = *client;
    cookie_ = session::NewSessionID().value();
    mongo::Builder user;
    user.Str("_id", kUploader).Strings("permissions", std::vector<std::string>{"member", "file.upload"});
    ASSERT_TRUE(db().GetCollection("core.users").InsertOne(std::move(user).Build()));
    mongo::Builder stored;
    // Ties the session ID in cookie_ to the uploader; requests over HTTP send it as their cookie.
    stored.Str("_id", cookie_).Time("time", base::Now()).Str("userId", kUploader);
    ASSERT_TRUE(db().GetCollection("core.sessions").InsertOne(std::move(stored).Build()));
    temp_dir_ = std::filesystem::temp_directory_path() / ("upload-test-" + base::RandomBase36(10).value());
    std::filesystem::create_directory(temp_dir_);
  }

  void TearDown() override {
    // The path is still empty when SetUp stopped early. Otherwise a file left in the folder means
    // that an upload did not remove its temporary file.
    if (!temp_dir_.empty()) {
      EXPECT_TRUE(std::filesystem::is_empty(temp_dir_));
      std::filesystem::remove_all(temp_dir_);
    }
    // Without a client Keys returns an empty list, so the null pointer is not used here.
    for (const std::string& key : Keys()) (void)s3_->DeleteObject(base::Context(), bucket_, key);
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "upload"; }

  // The keys stored under this test's root.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    if (!s3_) return keys;
    auto listing = s3_->Request(base::Context(), "GET", bucket_, "", {{"list-type", "2"}, {"prefix", root_ + "/"}});
    EXPECT_TRUE(listing) << listing.error().message();
    if (!listing) return keys;
    // The 5 is the length of "<Key>". In "<Key>ab</Key>" at is 0 and end is 7, so 7 - 0 - 5 = 2
    // characters are taken from position 5.
    for (size_t at = listing->find("<Key>"); at != std::string::npos; at = listing->find("<Key>", at + 5)) {
      const size_t end = listing->find("</Key>", at);
      keys.push_back(listing->substr(at + 5, end - at - 5));
    }
    return keys;
  }
  std::string Contents(const std::string& id) const {
    std::string bytes;
    auto got = s3_->GetObject(base::Context(), bucket_, root_ + "/files/" + id, [&](std::string_view part) {
      bytes.append(part);
      return base::Ok();
    });
    EXPECT_TRUE(got) << got.error().message();
    return bytes;
  }
  // A failed count gives -1, so it cannot pass for the 0 records a test expects.
  int64_t Records() const { return db().GetCollection("file.headers").Count(mongo::Doc()).value_or(-1); }

  static std::string Pattern(size_t size) {
    std::string out(size, '\0');
    // i * 31 alone would repeat every 256 bytes; i / 251 shifts it, so byte 0 is 0 and byte 256 is
    // 1. Lost or moved pieces thus show up in a comparison.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return out;
  }

  std::string bucket_, root_, cookie_;
  std::shared_ptr<s3::Client> s3_;
  std::filesystem::path temp_dir_;
};

}  // namespace taldex::server::testing
