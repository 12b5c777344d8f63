#include "early_upload.h"

#include <gtest/gtest.h>

#include "upload_fixture.h"

namespace taldex::server {
namespace {

using testing::kMaxSize;
using testing::kUploader;
using testing::UploadTest;
using taldex::testing::EnvOr;

TEST(EarlyUploadSizeTest, TheSizeIsTheLengthLessOffsetAndCloseDelimiter) {
  struct Case {
    std::optional<uint64_t> length;
    size_t boundary;
    uint64_t offset;
    std::optional<uint64_t> size;
  };
  const Case cases[] = {
      {1000, 3, 100, 1000 - 100 - 11},  // CRLF "--" xyz "--" CRLF
      {111, 3, 100, 0},
      {110, 3, 100, std::nullopt},      // shorter than the close delimiter
      {std::nullopt, 3, 100, std::nullopt},  // a chunked body
  };
  for (const Case& c : cases) EXPECT_EQ(EarlyUpload::SizeAhead(c.length, c.boundary, c.offset), c.size);
}

http::PartHeader Header(const std::string& type = "image/png", const std::string& name = "a.png") {
  http::PartHeader header;
  header.form_data = true;
  header.name = "file";
  header.filename = name;
  header.content_type = type;
  return header;
}

// Hands the arriving file its contents in pieces, as the form reader would.
void Feed(http::ArrivingFile& file, const std::string& contents) {
  for (size_t at = 0; at < contents.size(); at += 50000)
    file.Append(std::string_view(contents).substr(at, 50000), nullptr);
}

TEST_F(UploadTest, AFileOfTheAnnouncedSizeIsStoredOnceTheFormIsRead) {
  const std::string contents = Pattern(1 << 20);
  auto file = std::make_shared<http::ArrivingFile>();
  EarlyUpload early(base::Context(), kUploader, kMaxSize, 16 * 1024);
  early.Begin(Header(), contents.size(), file);
  Feed(*file, contents);
  file->End();
  auto stored = early.Finish(true);
  ASSERT_TRUE(stored.has_value());
  ASSERT_TRUE(*stored) << (*stored).error().message();
  EXPECT_EQ((*stored)->Size, static_cast<int64_t>(contents.size()));
  EXPECT_EQ((*stored)->Name, "a.png");
  EXPECT_EQ((*stored)->Author, kUploader);
  EXPECT_TRUE(Contents((*stored)->ID) == contents);
  EXPECT_EQ(Keys(), std::vector<std::string>{root_ + "/files/" + (*stored)->ID});
  EXPECT_EQ(Records(), 1);
}

TEST_F(UploadTest, AnUploadGivenUpLeavesNothing) {
  const std::string contents = Pattern(300000);
  struct Case {
    const char* what;
    std::string sent;  // what arrives of the file
    bool form_ok;
    bool finish;  // Finish is called (else the upload is dropped)
  };
  // Each is broken off short of its last byte, so the store makes no object of it.
  const Case cases[] = {
      {"shorter than announced", contents.substr(0, contents.size() - 10), true, true},
      {"longer than announced", contents + "0123456789", true, true},
      {"the form failed", contents, false, true},
      {"dropped unfinished", contents.substr(0, 1000), true, false},
  };
  for (const Case& c : cases) {
    auto file = std::make_shared<http::ArrivingFile>();
    {
      EarlyUpload early(base::Context(), kUploader, kMaxSize, 16 * 1024);
      early.Begin(Header(), contents.size(), file);
      Feed(*file, c.sent);
      if (c.finish) {
        file->End();
        EXPECT_FALSE(early.Finish(c.form_ok).has_value()) << c.what;
      }
    }
    EXPECT_EQ(Keys(), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(Records(), 0) << c.what;
  }
}

TEST_F(UploadTest, AnUploadGivenUpMakesNoWholeObjectEvenWhenItsRemovalMisses) {
  // The removal after a given-up upload misses its object (the space is
  // connected anew under another root once the transfer runs, which keeps
  // its own), as a failed removal would. The transfer is broken off short of
  // its announced length, so no store makes an object of the announced size;
  // a real S3 store makes none at all, the stack's keeps the rest it received.
  const std::string contents = Pattern(300000);
  auto file = std::make_shared<http::ArrivingFile>();
  {
    EarlyUpload early(base::Context(), kUploader, kMaxSize, 16 * 1024);
    early.Begin(Header(), contents.size(), file);
    Feed(*file, contents.substr(0, contents.size() - 10));
    ASSERT_TRUE(store::ConnectSpace(EnvOr("TALDEX_S3_HOST"), EnvOr("TALDEX_S3_ACCESS_KEY"),
                                    EnvOr("TALDEX_S3_SECRET_KEY"), bucket_, kMaxSize, root_ + "-elsewhere",
                                    EnvOr("TALDEX_S3_CA_FILE")));
    file->End();
    EXPECT_FALSE(early.Finish(true).has_value());
  }
  ASSERT_TRUE(store::ConnectSpace(EnvOr("TALDEX_S3_HOST"), EnvOr("TALDEX_S3_ACCESS_KEY"),
                                  EnvOr("TALDEX_S3_SECRET_KEY"), bucket_, kMaxSize, root_, EnvOr("TALDEX_S3_CA_FILE")));
  for (const std::string& key : Keys()) {
    auto info = s3_->HeadObject(base::Context(), bucket_, key);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_LT(info->size, static_cast<int64_t>(contents.size())) << key << " was completed with filler";
  }
  EXPECT_EQ(Records(), 0);
}

TEST_F(UploadTest, APutTheStoreRefusesLeavesTheUploadToTheUsualWay) {
  // A root the store refuses keys under (one path segment longer than its
  // file system allows): the early PUT fails, which a second try from the
  // temporary file need not (a store restarted meanwhile, a broken connection).
  const std::string refused_root = root_ + std::string(300, 'x');
  for (const size_t size : {size_t{300000}, size_t{2} << 20}) {
    ASSERT_TRUE(store::ConnectSpace(EnvOr("TALDEX_S3_HOST"), EnvOr("TALDEX_S3_ACCESS_KEY"),
                                    EnvOr("TALDEX_S3_SECRET_KEY"), bucket_, kMaxSize, refused_root,
                                    EnvOr("TALDEX_S3_CA_FILE")));
    auto file = std::make_shared<http::ArrivingFile>();
    EarlyUpload early(base::Context(), kUploader, kMaxSize, 16 * 1024);
    early.Begin(Header(), size, file);
    Feed(*file, Pattern(size));
    file->End();
    EXPECT_FALSE(early.Finish(true).has_value()) << size << ": the caller uploads from the temporary file";
    EXPECT_EQ(Records(), 0) << size;
  }
  store::WaitRemovalsIdleForTesting();
  EXPECT_EQ(Keys(), std::vector<std::string>{});
}

TEST_F(UploadTest, AnUploadBrokenOffFarFromItsEndWritesNoRecord) {
  // The client went away: the transfer is broken off. (The stack's
  // store may keep a rest of a broken-off PUT for a moment after its removal;
  // real S3 stores keep none.)
  auto file = std::make_shared<http::ArrivingFile>();
  {
    EarlyUpload early(base::Context(), kUploader, kMaxSize, 16 * 1024);
    early.Begin(Header(), 3 << 20, file);
    Feed(*file, Pattern(1000));
    file->Fail(base::Error(http::kClientGone));
    EXPECT_FALSE(early.Finish(false).has_value());
  }
  EXPECT_EQ(Records(), 0);
}

TEST_F(UploadTest, FilesTheUsualWayAnswersBetterAreNotSentEarly) {
  struct Case {
    const char* what;
    std::string type;
    uint64_t size;
  };
  const Case cases[] = {{"small", "image/png", 16 * 1024},
                        {"too big", "image/png", kMaxSize + 1},
                        {"refused type", "application/pdf", 100000},
                        {"no type", "", 100000}};
  for (const Case& c : cases) {
    auto file = std::make_shared<http::ArrivingFile>();
    EarlyUpload early(base::Context(), kUploader, kMaxSize, 16 * 1024);
    early.Begin(Header(c.type), c.size, file);
    EXPECT_FALSE(early.Finish(true).has_value()) << c.what;  // at once: nothing was begun
  }
  EXPECT_EQ(Keys(), std::vector<std::string>{});
}

}  // namespace
}  // namespace taldex::server
