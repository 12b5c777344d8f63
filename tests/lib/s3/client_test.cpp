// The client against the stack's object store (versitygw), which checks every
// request signature.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/random.h"
#include "s3/client.h"
#include "s3/sigv4.h"
#include "support/stack_env.h"

namespace s3 {
namespace {

using taldex::testing::EnvOr;

// The byte at offset of a generated body: deterministic, so nothing needs to hold the whole body.
char BodyByte(int64_t offset) { return static_cast<char>((offset * 2654435761u >> 13) ^ (offset >> 7)); }

// A reader of a generated body of `size` bytes that records how it is asked for data.
struct CountingReader {
  int64_t size = 0;
  int64_t offset = 0;
  int calls = 0;
  size_t largest_request = 0;
  // Called before each read with the bytes served so far.
  std::function<void(int64_t)> before_read = {};

  BodyReader Reader() {
    return [this](std::span<char> buffer) -> base::Result<size_t> {
      if (before_read) before_read(offset);
      ++calls;
      largest_request = std::max(largest_request, buffer.size());
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - offset));
      for (size_t i = 0; i < n; ++i) buffer[i] = BodyByte(offset + static_cast<int64_t>(i));
      offset += static_cast<int64_t>(n);
      return n;
    };
  }
};

BodyReader StringReader(std::string text) {
  auto data = std::make_shared<std::string>(std::move(text));
  auto offset = std::make_shared<size_t>(0);
  return [data, offset](std::span<char> buffer) -> base::Result<size_t> {
    const size_t n = std::min(buffer.size(), data->size() - *offset);
    std::memcpy(buffer.data(), data->data() + *offset, n);
    *offset += n;
    return n;
  };
}

class S3Store : public ::testing::Test {
 protected:
  void SetUp() override {
    TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_HOST");
    bucket_ = EnvOr("TALDEX_S3_BUCKET");
    auto client = Client::New(Options(EnvOr("TALDEX_S3_SECRET_KEY")));
    ASSERT_TRUE(client) << client.error().message();
    client_ = *client;
    // Every run writes under its own prefix, so runs side by side never meet.
    prefix_ = "s3-test-" + base::RandomBase36(12).value() + "/";
  }

  static ClientOptions Options(const std::string& secret) {
    return {.host = EnvOr("TALDEX_S3_HOST"),
            .access_key = EnvOr("TALDEX_S3_ACCESS_KEY"),
            .secret_key = secret,
            .ca_file = EnvOr("TALDEX_S3_CA_FILE")};
  }

  // The object's bytes, fetched with GET.
  std::string Fetch(const std::string& key) {
    std::string out;
    auto got = client_->GetObject(ctx_, bucket_, key, [&](std::string_view bytes) {
      out.append(bytes);
      return base::Ok();
    });
    EXPECT_TRUE(got) << got.error().message();
    return out;
  }

  base::Context ctx_;
  std::shared_ptr<Client> client_;
  std::string bucket_;
  std::string prefix_;
};

TEST_F(S3Store, HeadBucketTellsExistingFromMissing) {
  auto existing = client_->HeadBucket(ctx_, bucket_);
  ASSERT_TRUE(existing) << existing.error().message();
  EXPECT_TRUE(*existing);
  auto missing = client_->HeadBucket(ctx_, "taldex-missing-" + base::RandomBase36(10).value());
  ASSERT_TRUE(missing) << missing.error().message();
  EXPECT_FALSE(*missing);
}

TEST_F(S3Store, PutStreamsAndTheObjectComesBackWhole) {
  const int64_t size = 5 * 1024 * 1024 + 123;
  CountingReader body{.size = size};
  const std::string key = prefix_ + "files/stream.bin";
  auto put = client_->PutObject(ctx_, bucket_, key, body.Reader(), size,
                                {.content_type = "image/png",
                                 .headers = {{"x-amz-acl", "public-read"}, {"x-amz-meta-origin", "taldex test"}}});
  ASSERT_TRUE(put) << put.error().message();
  // The body went out in many bounded reads (at most 1 MiB each), never gathered in memory first.
  EXPECT_EQ(body.offset, size);
  EXPECT_LE(body.largest_request, size_t{1024 * 1024});
  EXPECT_GE(body.calls, size / static_cast<int64_t>(body.largest_request));

  auto info = client_->HeadObject(ctx_, bucket_, key);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->size, size);
  EXPECT_EQ(info->content_type, "image/png");
  EXPECT_EQ(info->Header("x-amz-meta-origin"), "taldex test");
  EXPECT_FALSE(info->etag.empty());

  const std::string fetched = Fetch(key);
  ASSERT_EQ(static_cast<int64_t>(fetched.size()), size);
  int64_t mismatches = 0;
  for (int64_t i = 0; i < size; ++i) mismatches += fetched[static_cast<size_t>(i)] != BodyByte(i);
  EXPECT_EQ(mismatches, 0);

  ASSERT_TRUE(client_->DeleteObject(ctx_, bucket_, key));
  auto gone = client_->HeadObject(ctx_, bucket_, key);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Is(kNotFound)) << gone.error().message();
}

TEST_F(S3Store, KeysAreEncodedAsTheStoreSignsThem) {
  // Each key reaches the store under its own name and verifies against the store's signature check.
  const std::string names[] = {"plain.txt", "with space+plus=eq&amp.txt", "unicode-\xc3\xa9\xe1\x88\xb4.txt",
                               "odd!$'()*,;@~%25.txt", "deep/a/b/c/d.txt", "", "empty.txt"};
  for (const std::string& name : names) {
    const std::string key = prefix_ + "keys/" + name;
    const std::string content = name == "empty.txt" ? "" : "contents of " + name;
    auto put = client_->PutObject(ctx_, bucket_, key, StringReader(content), static_cast<int64_t>(content.size()),
                                  {.content_type = "text/plain"});
    if (name.empty()) {
      // A key ending in "/" names a folder on the posix backend; either answer is the store's, not a signing fault.
      if (!put) {
        EXPECT_EQ(put.error().message().find("SignatureDoesNotMatch"), std::string::npos);
      }
      continue;
    }
    ASSERT_TRUE(put) << name << ": " << put.error().message();
    EXPECT_EQ(Fetch(key), content) << name;
    auto info = client_->HeadObject(ctx_, bucket_, key);
    ASSERT_TRUE(info) << name << ": " << info.error().message();
    EXPECT_EQ(info->size, static_cast<int64_t>(content.size()));
    EXPECT_TRUE(client_->DeleteObject(ctx_, bucket_, key)) << name;
  }
}

TEST_F(S3Store, SignedQueriesReachTheStore) {
  // A listing whose prefix needs encoding in the query string, where the signature covers it.
  const std::string key = prefix_ + "query dir/a+b.txt";
  ASSERT_TRUE(client_->PutObject(ctx_, bucket_, key, StringReader("q"), 1));
  auto listing = client_->Request(ctx_, "GET", bucket_, "", {{"list-type", "2"}, {"prefix", prefix_ + "query dir/"}});
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_NE(listing->find("<Key>" + key + "</Key>"), std::string::npos) << *listing;
  auto acl = client_->Request(ctx_, "GET", bucket_, "", {{"acl", ""}});
  ASSERT_TRUE(acl) << acl.error().message();
  EXPECT_NE(acl->find("<AccessControlPolicy"), std::string::npos) << *acl;
  EXPECT_TRUE(client_->DeleteObject(ctx_, bucket_, key));
}

TEST_F(S3Store, DeletingAMissingKeySucceeds) {
  auto removed = client_->DeleteObject(ctx_, bucket_, prefix_ + "never/stored");
  EXPECT_TRUE(removed) << removed.error().message();
}

TEST_F(S3Store, WrongSecretGetsTheStoresSignatureError) {
  auto wrong = Client::New(Options("not-the-secret"));
  ASSERT_TRUE(wrong);
  auto put = (*wrong)->PutObject(ctx_, bucket_, prefix_ + "denied.txt", StringReader("x"), 1);
  ASSERT_FALSE(put);
  EXPECT_TRUE(put.error().message().starts_with("SignatureDoesNotMatch")) << put.error().message();
  // A HEAD answer has no body; the client still reports the store's reason.
  auto head = (*wrong)->HeadBucket(ctx_, bucket_);
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().message().starts_with("SignatureDoesNotMatch")) << head.error().message();
  EXPECT_EQ(head.error().message().find("not-the-secret"), std::string::npos);
}

TEST_F(S3Store, UntrustedCertificateIsRefused) {
  ClientOptions options = Options(EnvOr("TALDEX_S3_SECRET_KEY"));
  options.ca_file.clear();  // the system's authorities do not know the stack's own
  auto client = Client::New(options);
  ASSERT_TRUE(client);
  auto head = (*client)->HeadBucket(ctx_, bucket_);
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().message().find("certificate"), std::string::npos) << head.error().message();
}

TEST_F(S3Store, CancellationStopsTheUploadMidway) {
  const int64_t size = 256 * 1024 * 1024;
  const int64_t cancel_at = 2 * 1024 * 1024;
  auto source = std::make_shared<base::CancelSource>();
  CountingReader body{.size = size};
  body.before_read = [&](int64_t served) {
    if (served >= cancel_at) source->Cancel();
  };
  const std::string key = prefix_ + "cancelled.bin";
  auto put = client_->PutObject(base::Context().WithCancel(source), bucket_, key, body.Reader(), size);
  ASSERT_FALSE(put);
  EXPECT_TRUE(put.error().Is(base::kContextCanceled)) << put.error().message();
  EXPECT_EQ(put.error().message(), "context canceled");
  // The transfer stopped soon after the cancellation, far from the end of the body.
  EXPECT_LT(body.offset, cancel_at + 16 * 1024 * 1024);
  // The whole object never arrives. (The stack's store keeps what it received of an aborted body under the
  // key, where stores that check Content-Length keep nothing; UploadFile of the object store removes it.)
  auto stored = client_->HeadObject(ctx_, bucket_, key);
  if (stored) {
    EXPECT_LT(stored->size, size);
    EXPECT_TRUE(client_->DeleteObject(ctx_, bucket_, key));
  } else {
    EXPECT_TRUE(stored.error().Is(kNotFound)) << stored.error().message();
  }
}

TEST_F(S3Store, ReaderFaultsStopTheUpload) {
  struct Case {
    const char* name;
    BodyReader reader;
    const char* error;
  };
  const Case cases[] = {
      {"short", StringReader("only ten b"), "the contents ended after 10 of 100 bytes"},
      {"failing", [](std::span<char>) -> base::Result<size_t> { return base::Fail("disk on fire"); }, "disk on fire"},
  };
  for (const Case& c : cases) {
    const std::string key = prefix_ + "faulty-" + c.name;
    auto put = client_->PutObject(ctx_, bucket_, key, c.reader, 100);
    ASSERT_FALSE(put) << c.name;
    EXPECT_EQ(put.error().message(), c.error);
    EXPECT_FALSE(client_->HeadObject(ctx_, bucket_, key)) << c.name << " left an object";
  }
}

TEST_F(S3Store, AReaderThatIsTheSlowSideIsNotTakenForAStalledStore) {
  // A stall limit of 2 s: libcurl's low-speed check gives up under 1 byte/s
  // for 3 s. The reader, like a client sending slowly, waits 5 s for its
  // next bytes while the store takes all it gets.
  ClientOptions options = Options(EnvOr("TALDEX_S3_SECRET_KEY"));
  options.stall_limit = std::chrono::seconds(2);
  auto client = Client::New(options);
  ASSERT_TRUE(client) << client.error().message();
  CountingReader slow{.size = 100};
  slow.before_read = [](int64_t offset) {
    if (offset > 0) std::this_thread::sleep_for(std::chrono::seconds(5));
  };
  // One byte per read, so the first read leaves more to wait for.
  BodyReader reader = [inner = slow.Reader()](std::span<char> buffer) { return inner(buffer.first(1)); };
  const std::string key = prefix_ + "slow-reader";
  auto put = (*client)->PutObject(ctx_, bucket_, key, reader, 100);
  ASSERT_FALSE(put);
  EXPECT_TRUE(put.error().Is(kSlowContents)) << put.error().message();
  EXPECT_FALSE(put.error().Is(kTimedOut));
  EXPECT_TRUE(put.error().message().starts_with("the contents came too slowly for the object store (")) << put.error().message();
}

TEST_F(S3Store, OneClientServesManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kObjectsEach = 4;
  std::mutex mutex;
  std::vector<std::string> failures;
  auto check = [&](const std::string& key, const base::Status& status) {
    if (status) return;
    std::lock_guard lock(mutex);
    failures.push_back(key + ": " + status.error().message());
  };
  // The posix backend races when concurrent puts create the same folder, so the folder exists first.
  const std::string seed = prefix_ + "threads/seed";
  check(seed, client_->PutObject(ctx_, bucket_, seed, StringReader("seed"), 4));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kObjectsEach; ++i) {
        const std::string key = prefix_ + "threads/" + std::to_string(t) + "-" + std::to_string(i);
        const std::string content(1000 + t * 100 + i, static_cast<char>('a' + t));
        base::Context ctx;
        check(key, client_->PutObject(ctx, bucket_, key, StringReader(content), static_cast<int64_t>(content.size())));
        auto info = client_->HeadObject(ctx, bucket_, key);
        check(key, info ? (info->size == static_cast<int64_t>(content.size()) ? base::Ok() : base::Fail("wrong size"))
                        : base::Status(base::Fail(info.error())));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Removed only now: the posix backend drops a folder with its last object, which would race with a put into it.
  check(seed, client_->DeleteObject(ctx_, bucket_, seed));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kObjectsEach; ++i) {
      const std::string key = prefix_ + "threads/" + std::to_string(t) + "-" + std::to_string(i);
      check(key, client_->DeleteObject(ctx_, bucket_, key));
    }
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

}  // namespace
}  // namespace s3
