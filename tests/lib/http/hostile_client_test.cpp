// Clients that are slow, cut short, oversized, half-closed or too many, against
// the server over real sockets on loopback, with shrunk limits.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "http/body_reader.h"
#include "http/server.h"
#include "test_client.h"
#include "test_server.h"

namespace http {
namespace {

using testing::Client;
using testing::Get;
using testing::Post;
using testing::Eventually;
using testing::Start;
using namespace std::chrono_literals;

// Drives a running server with deliberately awkward clients and checks what they are answered,
// whether the connection closes and what the handlers saw. Each test registers routes, shrinks the
// limits it is about, starts the server on a port and talks to it through Client. Handlers run on
// server threads, so tests follow them through atomics, promises or a Gate, which holds handlers
// so that pools and budgets stay full while further clients try. This constant bounds the waits on
// those handlers, so that a failure ends the test instead of hanging it.
constexpr auto kGuard = std::chrono::seconds(testing::kGuardSeconds);

// Counts handlers that arrived and holds them until released.
class Gate {
 public:
  // Counts the arrival, wakes a test blocked in WaitEntered, then sleeps until Open. wait_for
  // gives up the mutex while it sleeps, so further handlers can enter and be counted. If nobody
  // opens the gate within the guard, the handler goes on anyway.
  void Enter() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait_for(lock, kGuard, [this] { return open_; });
  }
  // Waits (within the guard) until count handlers arrived.
  bool WaitEntered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGuard, [&] { return entered_ >= count; });
  }
  // The gate stays open from here on: a handler that enters later finds open_ set and passes
  // without waiting. Queued requests that start after the release depend on this.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Counts arrivals over the whole test and does not go down when handlers leave, so WaitEntered
  // takes the running total across all routes that share the gate.
  int entered_ = 0;
  bool open_ = false;
};

// Reads the whole streamed body; answers its size, or the read's error as 500.
void ReadWhole(Request& request, Response& response) {
  size_t total = 0;
  char piece[4096];
  for (;;) {
    // Blocks until some bytes, the end of the body (0) or an error arrives. The error text set
    // here does not always reach the client: the deadline and short-body tests expect the server's
    // own 400 or 408 in its place.
    auto n = request.body_reader->Read(piece);
    if (!n) return response.PlainError(500, n.error().message());
    if (*n == 0) break;
    total += *n;
  }
  response.body = fmt::format("read {}", total);
}

// A request without a body is answered with "echo " and its trailing space, which the GET cases
// below expect.
void Echo(Request& request, Response& response) { response.body = "echo " + request.body; }

// The body must already be in chunk framing, sizes and final chunk included; this adds just the
// head. That lets a caller pass framing that is broken or has no end.
std::string Chunked(std::string_view path, std::string_view body) {
  return fmt::format("POST {} HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n{}", path, body);
}

// --- slow bodies and saturation ----------------------------------------------------------------

TEST(SlowClientTest, TricklingUploadsLeavePlainRoutesAnswering) {
  // Twice as many uploads as there are handler threads for plain routes, each
  // sending one byte of its body and then nothing.
  constexpr int kUploads = 8;
  std::atomic<int> reading{0};
  Router router;
  router.HandleStreaming("/upload", [&](Request& request, Response& response) {
    ++reading;
    ReadWhole(request, response);
  });
  router.Handle("/echo", Echo);
  auto running = Start(std::move(router), {}, /*io_threads=*/2, /*handler_threads=*/kUploads / 2);
  std::vector<std::unique_ptr<Client>> uploads;
  for (int i = 0; i < kUploads; ++i) {
    uploads.push_back(std::make_unique<Client>(running.port));
    // One byte of the declared 100 arrives, so ReadWhole gets an x and then blocks waiting for the
    // other 99.
    ASSERT_TRUE(uploads.back()->Send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nx"));
  }
  // Four blocked uploads would already take up all four plain handler threads if the two kinds of
  // route shared them. The echo below being answered shows that they do not.
  ASSERT_TRUE(Eventually([&] { return reading.load() >= kUploads / 2; }));

  Client plain(running.port);
  ASSERT_TRUE(plain.Send(Post("/echo", "still here")));
  auto answer = plain.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "echo still here");
  for (auto& upload : uploads) EXPECT_FALSE(upload->Readable(0)) << "an upload was answered before its body ended";
}

TEST(SlowClientTest, FullHandlerPoolsAnswer503AtOnce) {
  Gate gate;
  Router router;
  router.Handle("/hold", [&](Request&, Response& response) {
    gate.Enter();
    response.body = "held";
  });
  router.HandleStreaming("/upload", [&](Request& request, Response& response) {
    gate.Enter();
    ReadWhole(request, response);
  });
  ServerOptions options;
  // With these numbers plain routes hold 2 running and 1 waiting request, and streamed routes 1
  // running and 1 waiting. The next request of either kind, the fourth plain one or the third
  // upload, must be refused.
  options.handler_threads = 2;
  options.stream_handler_threads = 1;
  options.limits.max_waiting_requests = 1;
  options.limits.max_waiting_streams = 1;
  auto running = Start(std::move(router), options);

  // Plain routes: two running and one waiting fill the pool.
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Client>(running.port));
    ASSERT_TRUE(held.back()->Send(Get("/hold")));
    // Once two handlers are inside the gate both threads are taken, so the third request can do
    // nothing but wait in the queue.
    if (i == 1) {
      ASSERT_TRUE(gate.WaitEntered(2));
    }
  }
  // The third request does not reach the gate while it is queued, so WaitEntered cannot see it.
  // The server's own count shows that it was admitted, and only then is the next client sure to
  // find the pool full.
  ASSERT_TRUE(Eventually([&] { return running.server->admitted_requests() == 3; }));
  Client refused(running.port);
  ASSERT_TRUE(refused.Send(Get("/hold")));
  auto answer = refused.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  EXPECT_EQ(answer->body, "503 Service Unavailable\n");
  EXPECT_EQ(answer->Field("Retry-After"), "1");

  // Streamed routes have a pool of their own: one running and one waiting.
  std::vector<std::unique_ptr<Client>> uploads;
  for (int i = 0; i < 2; ++i) {
    uploads.push_back(std::make_unique<Client>(running.port));
    ASSERT_TRUE(uploads.back()->Send(Post("/upload", "body")));
    if (i == 0) {
      // The gate has already counted the two plain handlers, so the first upload is arrival number
      // three.
      ASSERT_TRUE(gate.WaitEntered(3));
    }
  }
  ASSERT_TRUE(Eventually([&] { return running.server->admitted_requests() == 5; }));
  Client refused_upload(running.port);
  // Sends the head alone and leaves out the 4 declared bytes: the refusal must not wait for the
  // body. The connection closes afterwards, since body bytes arriving later could otherwise be
  // taken for the next request.
  ASSERT_TRUE(refused_upload.Send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n"));
  auto upload_answer = refused_upload.Read();
  ASSERT_TRUE(upload_answer);
  EXPECT_EQ(upload_answer->status, 503);
  EXPECT_EQ(upload_answer->Field("Connection"), "close");
  EXPECT_TRUE(refused_upload.ClosedByServer());

  // Frees the running handlers, and with them the threads for the two queued requests, which were
  // admitted and so must be answered in full as well.
  gate.Open();
  for (auto& client : held) {
    auto done = client->Read();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->body, "held");
  }
  for (auto& client : uploads) {
    auto done = client->Read();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->body, "read 4");
  }
}

TEST(SlowClientTest, StreamedRequestEndsAtItsOverallDeadline) {
  // Carries what the handler saw back to the test: the text ReadWhole left in the response and
  // whether the context was cancelled by then.
  std::promise<std::pair<std::string, bool>> seen;
  Router router;
  router.HandleStreaming("/upload", [&](Request& request, Response& response) {
    ReadWhole(request, response);
    seen.set_value({response.body, request.context.Done()});
  });
  Limits limits;
  // The 100,000 declared bytes would take over half an hour at one per 20 ms, so this limit ends
  // the request after roughly 25 of them.
  limits.streamed_request_timeout = 500ms;
  auto running = Start(std::move(router), limits);
  Client client(running.port);
  ASSERT_TRUE(client.Send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\n"));
  // A byte every 20 ms never trips the 30 s wait for the next piece.
  std::atomic<bool> answered{false};
  std::thread trickle([&] {
    auto give_up = std::chrono::steady_clock::now() + kGuard;
    while (!answered && std::chrono::steady_clock::now() < give_up && client.Send("x")) std::this_thread::sleep_for(20ms);
  });
  auto answer = client.Read();
  // The flag stops the sender, and the join has to come before the assertions: a failed ASSERT
  // returns from the test, and destroying a thread that is still joinable terminates the process.
  answered = true;
  trickle.join();
  ASSERT_TRUE(answer);
  // The client gets the server's 408 although ReadWhole put a 500 into the response; the handler's
  // text is checked through the promise instead.
  EXPECT_EQ(answer->status, 408);
  EXPECT_EQ(answer->body, "408 Request Timeout\n");
  auto handler = seen.get_future();
  // Waits with a limit before get(), which would block forever if the handler did not finish.
  ASSERT_EQ(handler.wait_for(kGuard), std::future_status::ready);
  auto [body, cancelled] = handler.get();
  EXPECT_EQ(body, "timed out reading request body\n");
  EXPECT_TRUE(cancelled);
}

TEST(SlowClientTest, PlainRequestDeadlineCancelsItsHandler) {
  Router router;
  router.Handle("/work", [](Request& request, Response& response) {
    std::promise<void> cancelled;
    // The handler sleeps until the cancel callback fires, so "cancelled" proves that the deadline
    // reached it while it was running. With "ran on" the whole guard time went by first.
    request.context.cancel_source()->OnCancel([&] { cancelled.set_value(); });
    bool ended = cancelled.get_future().wait_for(kGuard) == std::future_status::ready;
    response.body = ended ? "cancelled" : "ran on";
  });
  Limits limits;
  limits.request_timeout = 300ms;
  auto running = Start(std::move(router), limits);
  Client client(running.port);
  ASSERT_TRUE(client.Send(Get("/work")));
  auto answer = client.Read();
  ASSERT_TRUE(answer);
  // The deadline signals the handler but does not replace its answer: what it writes after the
  // cancellation is still sent with status 200.
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "cancelled");
}

// --- memory a client can make the server hold ------------------------------------------------------

TEST(MemoryTest, ChunkedFramingCannotGrowTheConnectionBuffer) {
  Router router;
  router.Handle("/echo", Echo);
  router.HandleStreaming("/stream", ReadWhole);
  Limits limits;
  limits.max_header_bytes = 1024;
  limits.max_buffer_bytes = 8 * 1024;
  auto running = Start(std::move(router), limits);
  // 64 KiB is eight times the buffer limit. Zeros are valid hex digits, so the size line below
  // stays well formed and merely has no end.
  const std::string endless(64 * 1024, '0');
  struct Case {
    const char* name;
    std::string framing;
    bool refused;
  };
  // The last row comes to 8,031 bytes, just under the buffer limit of 8,192. Its extension and its
  // trailer are each far longer than max_header_bytes, so that limit must not be applied to chunk
  // framing.
  const std::vector<Case> cases = {
      {"endless chunk-size line", "1" + endless, true},
      {"endless chunk extension", "5;ext=" + std::string(64 * 1024, 'x'), true},
      {"trailer without its blank line", "3\r\nabc\r\n0\r\nX-Trailer: " + std::string(64 * 1024, 'y'), true},
      {"extension and trailer that fit", "3;ext=" + std::string(4000, 'x') + "\r\nabc\r\n0\r\nX-Trailer: " +
                                             std::string(4000, 'y') + "\r\n\r\n",
       false},
  };
  for (const auto& c : cases) {
    for (std::string_view path : {"/echo", "/stream"}) {
      SCOPED_TRACE(fmt::format("{} on {}", c.name, path));
      Client client(running.port);
      // The result is not asserted, because the server may refuse and close while the client is
      // still sending.
      client.Send(Chunked(path, c.framing));
      auto answer = client.Read();
      ASSERT_TRUE(answer);
      if (!c.refused) {
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, path == "/echo" ? "echo abc" : "read 3");
      } else if (path == "/echo") {
        EXPECT_EQ(answer->status, 400);
        EXPECT_EQ(answer->body, "400 Bad Request\n");
        EXPECT_TRUE(client.ClosedByServer());
      } else {
        EXPECT_EQ(answer->status, 500);
        EXPECT_EQ(answer->body, "malformed request body\n");
      }
    }
  }
}

TEST(MemoryTest, LargeBodiesShareOneBudget) {
  constexpr size_t kLarge = 600 * 1024;
  Gate gate;
  Router router;
  router.Handle("/hold", [&](Request& request, Response& response) {
    gate.Enter();
    response.body = std::to_string(request.body.size());
  });
  Limits limits;
  limits.max_buffered_body_bytes = 1024 * 1024;
  auto running = Start(std::move(router), limits, /*io_threads=*/2, /*handler_threads=*/4);

  Client first(running.port);  // takes 600 KiB of the 1 MiB
  ASSERT_TRUE(first.Send(Post("/hold", std::string(kLarge, 'a'))));
  // The first body must be held before the others try. It takes 600 of the 1,024 KiB and leaves
  // 424.
  ASSERT_TRUE(gate.WaitEntered(1));

  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  std::string growing = "POST /hold HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Twelve chunks of 50 KiB make 600 KiB with no length declared up front. The ninth brings the
  // body to 450 KiB, past the 424 that are left, so the refusal has to come in the middle of the
  // body.
  for (int i = 0; i < 12; ++i) growing += fmt::format("{:x}\r\n{}\r\n", 50 * 1024, std::string(50 * 1024, 'c'));
  growing += "0\r\n\r\n";
  const std::vector<Case> refused = {
      // Refused from its header, before the client sends the body.
      {"declared length above what is left",
       fmt::format("POST /hold HTTP/1.1\r\nHost: a\r\nContent-Length: {}\r\n\r\n", kLarge), 503},
      {"chunked body growing above what is left", growing, 503},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    Client client(running.port);
    client.Send(c.request);
    auto answer = client.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, "503 Service Unavailable\n");
    EXPECT_TRUE(client.ClosedByServer());
  }
  // Small bodies never wait for the budget.
  Client small(running.port);
  ASSERT_TRUE(small.Send(Post("/hold", std::string(1000, 'b'))));
  // Arrival number two is the small request, which also shows that neither refused request got as
  // far as the handler.
  ASSERT_TRUE(gate.WaitEntered(2));

  gate.Open();
  // Both pairs must have the same type for the braced list, hence size_t{1000} rather than a plain
  // 1000.
  for (auto [client, size] : {std::pair{&first, kLarge}, std::pair{&small, size_t{1000}}}) {
    auto answer = client->Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, std::to_string(size));
  }
  // What the finished requests held is given back.
  Client later(running.port);
  // This body fits only if the first one's 600 KiB were returned, as 424 KiB would not hold it.
  // The gate is open by now, so the handler passes straight through.
  ASSERT_TRUE(later.Send(Post("/hold", std::string(kLarge, 'd'))));
  auto answer = later.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, std::to_string(kLarge));
}

// --- connections ------------------------------------------------------------------------------

TEST(ConnectionTest, CompleteRequestIsAnsweredAfterTheClientHalfCloses) {
  std::atomic<int> writes{0};
  Router router;
  router.Handle("/echo", Echo);
  router.Handle("/write", [&](Request&, Response& response) {
    std::this_thread::sleep_for(100ms);  // the client's end arrives meanwhile
    response.body = "written " + std::to_string(++writes);
  });
  router.HandleStreaming("/stream", ReadWhole);
  auto running = Start(std::move(router));
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> bodies;
  };
  // The write counter runs on across the rows, so their order matters: the slow handler row gets
  // "written 1" and the last row "written 2". That row also checks that two requests sent together
  // are answered in order.
  const std::vector<Case> cases = {
      {"GET on a plain route", Get("/echo"), {"echo "}},
      {"POST with a body", Post("/echo", "data"), {"echo data"}},
      {"a slow handler", Post("/write", "x"), {"written 1"}},
      {"a streamed route", Post("/stream", "abcdef"), {"read 6"}},
      {"two requests at once", Post("/echo", "one") + Post("/write", "two"), {"echo one", "written 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(running.port);
    ASSERT_TRUE(client.Send(c.bytes));
    // Ends the sending side and leaves the receiving side open. The server must take this as no
    // more requests, not as a client that has gone away, and close after the last answer.
    client.HalfClose();
    for (const std::string& body : c.bodies) {
      auto answer = client.Read();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 200);
      EXPECT_EQ(answer->body, body);
    }
    EXPECT_TRUE(client.ClosedByServer());
  }
}

TEST(ConnectionTest, BodyShorterThanItsLengthGets400Or408) {
  Router router;
  router.Handle("/echo", Echo);
  router.HandleStreaming("/stream", ReadWhole);
  Limits limits;
  limits.read_timeout = 300ms;
  limits.body_chunk_timeout = 300ms;
  auto running = Start(std::move(router), limits);
  struct Case {
    const char* name;
    bool half_close;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"client ends its side", true, 400, "400 Bad Request\n"},
      {"client falls silent", false, 408, "408 Request Timeout\n"},
  };
  for (const auto& c : cases) {
    for (std::string_view path : {"/echo", "/stream"}) {
      SCOPED_TRACE(fmt::format("{} on {}", c.name, path));
      Client client(running.port);
      // Sends 3 of the 10 declared bytes. Ending the connection makes the request malformed, while
      // silence runs into one of the 300 ms limits; both routes must give the same answer in
      // either case.
      ASSERT_TRUE(client.Send(fmt::format("POST {} HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc", path)));
      if (c.half_close) client.HalfClose();
      auto answer = client.Read();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, c.status);
      EXPECT_EQ(answer->body, c.body);
      EXPECT_EQ(answer->Field("Connection"), "close");
      EXPECT_TRUE(client.ClosedByServer());
    }
  }
}

TEST(ConnectionTest, ClientsPastTheCapWaitOnlyWhenRefusalsAreFull) {
  Limits limits;
  limits.max_connections = 1;
  limits.max_refused_connections = 1;
  limits.linger_timeout = kGuard;  // a refused client that stays keeps its place
  Router router;
  router.Handle("/echo", Echo);
  auto running = Start(std::move(router), limits);
  Client served(running.port);
  ASSERT_TRUE(served.Send(Get("/echo")));
  // Reading the answer makes sure that this client was accepted and holds the one regular place
  // before the next one connects.
  ASSERT_TRUE(served.Read());

  Client refused(running.port);
  auto answer = refused.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  Client waiting(running.port);  // in the kernel's queue
  // The kernel completes the connection without the server accepting it, so connecting succeeds
  // but no answer comes while the refused client keeps its place.
  EXPECT_FALSE(waiting.Readable(300));
  // Frees the one place for refusals. The waiting client is then accepted and refused in turn,
  // since the served client still holds the regular place.
  refused.Close();
  auto second = waiting.Read();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 503);
  EXPECT_TRUE(served.Send(Get("/echo")));
  EXPECT_TRUE(served.Read());
}

// --- framing a proxy in front could read otherwise ---------------------------------------------

// A request whose body, to a proxy that frames by Transfer-Encoding, holds a
// second, hidden request.
constexpr std::string_view kHidden = "GET /echo?hidden HTTP/1.1\r\nHost: a\r\n\r\n";

// Each field line must bring its own line end; the one added after the fields then forms the blank
// line that ends the head.
std::string WithHead(std::string_view version, std::string_view fields, std::string_view body) {
  return fmt::format("POST /echo {}\r\n{}\r\n{}", version, fields, body);
}

TEST(FramingTest, AmbiguousFramingGets400AndNothingIsServed) {
  std::atomic<int> served{0};
  Router router;
  router.Handle("/echo", [&](Request& request, Response& response) {
    ++served;
    Echo(request, response);
  });
  router.HandleStreaming("/stream", [&](Request& request, Response& response) {
    ++served;
    ReadWhole(request, response);
  });
  auto running = Start(std::move(router));
  const std::string hidden(kHidden);
  // The hidden request is 38 bytes long, so the chunk header reads 26 in hex. A reader that
  // honours chunked sees one body here.
  const std::string chunked_hidden = fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", hidden.size(), hidden);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // In each row a reader that took the framing differently could find the hidden request behind
  // the first one. The Host rows declare a length of 0, which puts the hidden bytes exactly where
  // a next request would start.
  const std::vector<Case> cases = {
      {"gzip", WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: gzip\r\n", hidden)},
      {"chunked, gzip", WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: chunked, gzip\r\n", chunked_hidden)},
      {"gzip, chunked", WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: gzip, chunked\r\n", chunked_hidden)},
      {"xchunked", WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: xchunked\r\n", hidden)},
      {"chunked twice", WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: chunked, chunked\r\n", chunked_hidden)},
      {"chunked, then gzip on a second line",
       WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", chunked_hidden)},
      {"chunked with a parameter", WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: chunked;x=1\r\n", chunked_hidden)},
      {"empty", WithHead("HTTP/1.1", "Host: a\r\nTransfer-Encoding: \r\n", hidden)},
      {"chunked on HTTP/1.0", WithHead("HTTP/1.0", "Host: a\r\nTransfer-Encoding: chunked\r\n", chunked_hidden)},
      {"chunked beside a length",
       WithHead("HTTP/1.1", fmt::format("Host: a\r\nContent-Length: {}\r\nTransfer-Encoding: chunked\r\n", hidden.size()),
                chunked_hidden)},
      {"two Host lines", WithHead("HTTP/1.1", "Host: a\r\nHost: b\r\nContent-Length: 0\r\n", hidden)},
      {"two Host lines on HTTP/1.0", WithHead("HTTP/1.0", "Host: a\r\nHost: b\r\nContent-Length: 0\r\n", hidden)},
      {"gzip on a streamed route",
       fmt::format("POST /stream HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n{}", hidden)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(running.port);
    ASSERT_TRUE(client.Send(c.bytes));
    auto answer = client.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, "400 Bad Request\n");
    EXPECT_TRUE(client.ClosedByServer());
  }
  // Checked after all the connections have closed, so a hidden request handled behind a 400 would
  // show up here, as would a first request that reached its handler.
  EXPECT_EQ(served.load(), 0);
}

TEST(FramingTest, ALoneChunkedCodingFramesTheBody) {
  Router router;
  router.Handle("/echo", Echo);
  auto running = Start(std::move(router));
  struct Case {
    const char* name;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"chunked", "Transfer-Encoding: chunked"},
      {"another case", "transfer-encoding: Chunked"},
      {"spaces around it", "Transfer-Encoding:  chunked "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(running.port);
    // The GET follows directly behind the final chunk. Its answer, "echo " with no body, shows
    // that the chunked body was consumed to its exact end and that the connection stayed usable.
    ASSERT_TRUE(client.Send(WithHead("HTTP/1.1", "Host: a\r\n" + c.field + "\r\n", "3\r\nabc\r\n0\r\n\r\n") +
                            std::string(Get("/echo"))));
    auto first = client.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "echo abc");
    auto second = client.Read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, "echo ");
  }
}

}  // namespace
}  // namespace http
