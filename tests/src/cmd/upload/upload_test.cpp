// "/upload" served in-process on a free port, over real HTTP.
#include "upload.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "http/server.h"
#include "lib/http/test_client.h"
#include "upload_fixture.h"

namespace taldex::server {
namespace {

using testing::kMaxSize;
using testing::UploadTest;

// The dashes at its start belong to the boundary itself; the part builders put the delimiter's own
// "--" in front of them.
constexpr std::string_view kBoundary = "----upload-test-boundary";

// Puts a real HTTP server in front of the storage fixture. Tests join a form from FilePart,
// ValuePart and Close, pass it to Send, and then compare the answer with the records and object
// keys left behind.
class UploadEndpointTest : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before a server is started.
    if (IsSkipped() || HasFatalFailure()) return;
    http::Router router;
    const UploadOptions options{.max_size = kMaxSize, .temp_dir = temp_dir_.string()};
    // The options are captured by value because the handler outlives this function.
    router.HandleStreaming("/upload", [options](http::Request& request, http::Response& response) {
      ServeUpload(options, request, response);
    });
    server_ = std::make_unique<http::Server>(std::move(router));
    // Port 0 lets the system pick a free port; Send asks the server which one it got.
    ASSERT_TRUE(server_->Listen("127.0.0.1:0"));
    server_->Start();
  }
  void TearDown() override {
    // The reverse of SetUp: the server goes before the base fixture cleans up. After an early
    // return from SetUp the pointer is null and reset does nothing.
    server_.reset();
    UploadTest::TearDown();
  }

  // The final line break belongs to the delimiter that follows, not to the contents, so the stored
  // file must equal contents exactly.
  std::string FilePart(const std::string& contents, const std::string& field = "file") const {
    return "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + field +
           "\"; filename=\"f.png\"\r\nContent-Type: image/png\r\n\r\n" + contents + "\r\n";
  }
  std::string ValuePart(const std::string& value) const {
    return "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n" + value + "\r\n";
  }
  std::string Close() const { return "--" + std::string(kBoundary) + "--\r\n"; }

  // Sends body with a Content-Length, or chunked in pieces of 64 KiB.
  http::testing::Answer Send(const std::string& body, bool chunked = false, const std::string& extra = "") {
    // The extra text must bring its own line ends. Host is always x:17000, whatever port the
    // server really has, and the origin test builds on that.
    std::string head = "POST /upload HTTP/1.1\r\nHost: x:17000\r\n" + extra + "Cookie: orvane_session=" + cookie_ +
                       "\r\nContent-Type: multipart/form-data; boundary=" + std::string(kBoundary) + "\r\n";
    std::string wire;
    if (!chunked) {
      wire = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
      wire = head + "Transfer-Encoding: chunked\r\n\r\n";
      for (size_t at = 0; at < body.size(); at += 65536) {
        const std::string piece = body.substr(at, 65536);
        char size[32];
        // Chunk sizes are hexadecimal: a full piece of 65536 bytes is announced as "10000". The
        // loop never yields an empty piece, which would end the body early.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        wire += size + piece + "\r\n";
      }
      wire += "0\r\n\r\n";
    }
    http::testing::Client client(server_->port());
    EXPECT_TRUE(client.Send(wire));
    auto answer = client.Read();
    EXPECT_TRUE(answer.has_value());
    // ASSERT macros need a function returning void, so a missing answer is recorded as a failure
    // above and a default one is returned.
    return answer.value_or(http::testing::Answer{});
  }

  std::unique_ptr<http::Server> server_;
};

TEST_F(UploadEndpointTest, EveryShapeOfFormStoresOneObject) {
  const std::string contents = Pattern(700000);
  struct Case {
    const char* what;
    std::string body;
    bool chunked;
  };
  // The shapes differ in what the length says about the file. The full close delimiter takes 32
  // bytes with its leading line break, so a file sent last works out at 700000. The 8-byte
  // epilogue makes that 700008, and the missing line break 699998, so neither matches the real
  // size.
  const Case cases[] = {
      {"the file last, as browsers send it (sent while it arrives)", ValuePart("n") + FilePart(contents) + Close(),
       false},
      {"the file not last (the early start is given up)", FilePart(contents) + ValuePart("n") + Close(), false},
      {"an epilogue after the close delimiter", FilePart(contents) + Close() + "epilogue", false},
      {"a close delimiter without its line break", FilePart(contents) + Close().substr(0, Close().size() - 2), false},
      {"chunked, no length known ahead", FilePart(contents) + Close(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = Send(c.body, c.chunked);
    ASSERT_EQ(answer.status, 200) << answer.body;
    auto record = boost::json::parse(answer.body).as_object();
    const std::string id(record.at("id").as_string());
    EXPECT_EQ(record.at("size").as_int64(), static_cast<int64_t>(contents.size()));
    EXPECT_TRUE(Contents(id) == contents);
    // Exactly one key: an early start that was given up must not leave a second object.
    EXPECT_EQ(Keys(), std::vector<std::string>{root_ + "/files/" + id});
    // Deleted so that the next case starts with an empty store.
    ASSERT_TRUE(file::FindID(id).value().Delete());
    EXPECT_EQ(Keys(), std::vector<std::string>{});
  }
}

TEST_F(UploadEndpointTest, TheLargestSizeIsAcceptedAndOneByteMoreRefused) {
  auto at_limit = Send(FilePart(Pattern(kMaxSize)) + Close());
  ASSERT_EQ(at_limit.status, 200) << at_limit.body;
  auto too_big = Send(FilePart(Pattern(kMaxSize + 1)) + Close());
  EXPECT_EQ(too_big.status, 500);
  EXPECT_EQ(too_big.body, "Internal (2): File is too big\n");
  // The one record and object left are those of the upload at the limit.
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(Keys().size(), 1u);
}

TEST_F(UploadEndpointTest, ABrokenFormAfterTheFileStoresNothing) {
  const std::string contents = Pattern(500000);
  // The length announces the file as the last part, but the bytes where the
  // close delimiter belongs are something else.
  std::string body = FilePart(contents) + Close();
  // Replaced byte for byte, so Content-Length stays the same and still points to a file of 500000
  // bytes.
  body.replace(body.size() - Close().size(), Close().size(), std::string(Close().size(), 'x'));
  auto answer = Send(body);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "Internal (1): multipart: body ended before the closing boundary\n");
  EXPECT_EQ(Records(), 0);
  EXPECT_EQ(Keys(), std::vector<std::string>{});
}

TEST_F(UploadEndpointTest, PagesOfAnotherOriginAreRefusedBeforeAnythingIsRead) {
  struct Case {
    const char* name;
    std::string origin;
  };
  const std::vector<Case> refused = {
      {"another site", "http://evil.example"},
      {"another port", "http://x:8080"},
      {"https without a port", "https://x"},
      {"a longer host", "http://x.evil:17000"},
      {"an opaque origin", "null"},
      {"a path", "http://x:17000/upload"},
      {"no host", "http://"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // The refused cases hold a bare origin that is wrapped here; the accepted ones hold whole
    // header lines, so that one of them can send no Origin at all.
    auto answer = Send(FilePart("png") + Close(), false, "Origin: " + c.origin + "\r\n");
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.body, "Uploads are taken only from pages of this server\n");
    // The request carries a session cookie, yet the refusal sets none.
    EXPECT_EQ(answer.Field("Set-Cookie"), "");
  }
  EXPECT_EQ(Records(), 0);
  EXPECT_EQ(Keys(), std::vector<std::string>{});

  const std::vector<Case> accepted = {
      {"no Origin (no browser)", ""},
      {"this server", "Origin: http://x:17000\r\n"},
      {"this server in capitals", "Origin: HTTP://X:17000\r\n"},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.name);
    auto answer = Send(FilePart("png") + Close(), false, c.origin);
    EXPECT_EQ(answer.status, 200) << answer.body;
  }
  // One record for each accepted request, as nothing is deleted in between.
  EXPECT_EQ(Records(), 3);
}

}  // namespace
}  // namespace taldex::server
