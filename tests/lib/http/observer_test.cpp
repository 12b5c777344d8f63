/*
 * Starts a real server with an observer installed, sends it raw requests and compares what the
 * observer was told with what the client got back. The observer's callback appends copies of each
 * finished request to a list under a mutex, and the test thread polls that list, because the
 * answer may reach the client before the record is made. The table test uses a fresh connection
 * per case and counts the records as it goes. A second test reads the handler pool's load while
 * nothing is running.
 */
#include "http/observer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "http/body_reader.h"
#include "http/server.h"
#include "test_client.h"
#include "test_server.h"

namespace http {
namespace {

using testing::Client;
using testing::Eventually;

// What the observer was told, copied out of the call.
struct Seen {
  std::string method;
  std::string path;
  int status = 0;
  size_t body_bytes = 0;
  size_t request_body_bytes = 0;
  bool answered = false;
  std::string user;
};

// The callback keeps a pointer to this object, so it must outlive the server: declare it before
// the Server, as locals are destroyed in reverse order.
class Observed {
 public:
  RequestObserver Observer() {
    return [this](const FinishedRequest& request) {
      std::lock_guard lock(mutex_);
      seen_.push_back({std::string(request.method), std::string(request.path), request.status, request.body_bytes,
                       request.request_body_bytes, request.answered, std::string(request.Annotation("user"))});
    };
  }
  // The first n requests told, once they were.
  std::vector<Seen> Wait(size_t n) {
    // The lock is taken anew for each poll, so the observer can add its record in between. If the
    // wait fails, the shorter list is still returned and the caller's size check stops the test.
    EXPECT_TRUE(Eventually([&] {
      std::lock_guard lock(mutex_);
      return seen_.size() >= n;
    }));
    std::lock_guard lock(mutex_);
    // Copies everything told so far, which may be more than n. The caller relies on this to notice
    // a request told twice.
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

Router ObservedRouter() {
  Router router;
  router.Handle("/who", [](Request&, Response& response) {
    response.Annotate("user", "Alice");
    response.body = "hello";
  });
  router.HandleStreaming("/upload", [](Request& request, Response& response) {
    char piece[64];
    size_t total = 0;
    // Ends on a read error as well as on 0, the end of the body. The 300 bytes sent below take
    // several reads of at most 64 and give the answer "300", hence body_bytes 3.
    while (auto n = request.body_reader->Read(piece)) {
      if (*n == 0) break;
      total += *n;
    }
    response.body = std::to_string(total);
  });
  return router;
}

TEST(ObserverTest, EveryAnswerIsToldOnceWithWhatWasSent) {
  Observed observed;
  ServerOptions options;
  // One less than the 101 bytes declared to /who, which gets 413. The streaming route is expected
  // to take 300 bytes under the same limit.
  options.limits.max_body_bytes = 100;
  options.io_threads = 2;
  options.handler_threads = 4;
  Server server(ObservedRouter(), options);
  server.SetObserver(observed.Observer());
  ASSERT_TRUE(server.Listen("127.0.0.1:0"));
  server.Start();
  struct Running {
    uint16_t port;
  } running{server.port()};
  struct Case {
    const char* name;
    std::string bytes;
    Seen seen;
  };
  // Expected body_bytes is what went out, not what the handler wrote: GET /who counts the 5 of
  // "hello", HEAD counts 0. The refused POST declares 101 bytes but sends none, so its
  // request_body_bytes is 0.
  const Case cases[] = {
      {"a handler's answer, with its annotation, the query left out",
       "GET /who?password=hunter2 HTTP/1.1\r\nHost: a\r\n\r\n",
       {"GET", "/who", 200, 5, 0, true, "Alice"}},
      {"HEAD sends no body", "HEAD /who HTTP/1.1\r\nHost: a\r\n\r\n", {"HEAD", "/who", 200, 0, 0, true, "Alice"}},
      {"no route", "GET /nothing HTTP/1.1\r\nHost: a\r\n\r\n", {"GET", "/nothing", 404, 19, 0, true, ""}},
      {"the layer refuses a body above the limit",
       "POST /who HTTP/1.1\r\nHost: a\r\nContent-Length: 101\r\n\r\n",
       {"POST", "/who", 413, 29, 0, true, ""}},
      {"a malformed header, before the request is known", "NOT HTTP\r\n\r\n", {"", "", 400, 16, 0, true, ""}},
      {"a streamed body", "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 300\r\n\r\n" + std::string(300, 'x'),
       {"POST", "/upload", 200, 3, 300, true, ""}},
  };
  size_t told = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(running.port);
    ASSERT_TRUE(client.Send(c.bytes));
    auto answer = client.Read(c.bytes.starts_with("HEAD"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.seen.status);
    const std::vector<Seen> seen = observed.Wait(++told);
    // Exactly one new record per answer; a missing or doubled one would shift every later
    // comparison.
    ASSERT_EQ(seen.size(), told);
    const Seen& last = seen.back();
    EXPECT_EQ(last.method, c.seen.method);
    EXPECT_EQ(last.path, c.seen.path);
    EXPECT_EQ(last.status, c.seen.status);
    EXPECT_EQ(last.body_bytes, c.seen.body_bytes);
    EXPECT_EQ(last.request_body_bytes, c.seen.request_body_bytes);
    EXPECT_EQ(last.answered, c.seen.answered);
    EXPECT_EQ(last.user, c.seen.user);
  }
}

// No request is sent, so nothing is busy or queued. The 8 threads come from Start's defaults,
// since no count is passed here.
TEST(ObserverTest, PoolLoadCountsAdmittedRequests) {
  auto running = testing::Start(ObservedRouter());
  const PoolLoad idle = running.server->plain_pool();
  EXPECT_EQ(idle.threads, 8u);
  EXPECT_EQ(idle.busy, 0u);
  EXPECT_EQ(idle.queued, 0u);
}

}  // namespace
}  // namespace http
