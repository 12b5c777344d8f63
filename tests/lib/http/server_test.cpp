// The HTTP server over real sockets on loopback.
#include "http/server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "http/body_reader.h"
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

// Upper bound for the waits on promises and condition variables below. A broken server then shows
// up as a failed expectation instead of a test run that hangs.
constexpr auto kGuard = std::chrono::seconds(testing::kGuardSeconds);

// Sends back what the server parsed, so a test can check the split of the target, the body and the
// peer address by comparing one string. GET /echo?x=1 gives path=/echo and query=x=1 as separate
// parts.
void Echo(Request& request, Response& response) {
  response.SetContentType("text/plain");
  response.body = fmt::format("{} {} query={} body={} remote={}", request.method, request.path, request.query,
                              request.body, request.remote_address);
}

// The fallback answers with a different prefix, so the answer tells which route was taken, and
// shows the path in the form handlers get it.
Router EchoRouter() {
  Router router;
  router.Handle("/echo", Echo);
  router.HandleFallback([](Request& request, Response& response) { response.body = "fallback " + request.path; });
  return router;
}

// Reads the whole streamed body with a small buffer and reports what it saw.
void ReadInSmallPieces(Request& request, Response& response) {
  // The report has the form data|reads=..|largest=..|length=..|done=.., with the data first, so
  // callers can compare the start with what they sent and search the rest for single values.
  std::string data;
  int reads = 0;
  size_t largest = 0;
  // Seven bytes is far less than the 51-byte body used below, so that body takes at least eight
  // reads to collect.
  char piece[7];
  for (;;) {
    auto n = request.body_reader->Read(piece);
    // A failed read ends the handler with a 500 that carries the reader's message.
    // MalformedChunkedStreamIsReportedToTheHandler depends on this to see the error from the
    // client's side.
    if (!n) return response.PlainError(500, n.error().message());
    // Zero bytes is the end of the body and not an error. It is tested before the counters, so
    // reads counts only the reads that brought data.
    if (*n == 0) break;
    ++reads;
    largest = std::max(largest, *n);
    data.append(piece, *n);
  }
  // The length is optional: a chunked request and a request without a body have none, which is
  // reported as "none" and not as 0.
  auto length = request.body_reader->content_length();
  response.body = fmt::format("{}|reads={}|largest={}|length={}|done={}", data, reads, largest,
                              length ? std::to_string(*length) : "none", request.body_reader->done());
}

TEST(ServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  auto running = Start(EchoRouter());
  Client client(running.port);
  // The server's remote address is this client's local end, so the ephemeral port has to be asked
  // from the client after it has connected.
  std::string remote = fmt::format("remote=127.0.0.1:{}", client.local_port());

  ASSERT_TRUE(client.Send(Get("/echo?x=1&y=%20")));
  auto first = client.Read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  // The query keeps its escape (%20) as sent, while the path is decoded: further down /a%2Fb
  // arrives as /a/b.
  EXPECT_EQ(first->body, "GET /echo query=x=1&y=%20 body= " + remote);
  EXPECT_EQ(first->Field("Content-Type"), "text/plain");
  EXPECT_FALSE(first->Field("Date").empty());

  ASSERT_TRUE(client.Send(Post("/echo", "hello body")));
  auto second = client.Read();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "POST /echo query= body=hello body " + remote);

  // Two requests sent at once (pipelined) are answered in order.
  ASSERT_TRUE(client.Send(Get("/a%2Fb") + Get("/echo")));
  // Both reads come after the single send, so the second request already lies behind the first
  // when the server handles it. The two different routes make a swapped order visible.
  auto third = client.Read();
  auto fourth = client.Read();
  ASSERT_TRUE(third && fourth);
  EXPECT_EQ(third->body, "fallback /a/b");
  EXPECT_EQ(fourth->body, "GET /echo query= body= " + remote);
  // All four exchanges so far used the same connection, so the count must still be one.
  EXPECT_EQ(running.server->open_connections(), 1u);

  // An HTTP/1.0 client without keep-alive gets its answer, then the close.
  ASSERT_TRUE(client.Send("GET /echo HTTP/1.0\r\n\r\n"));
  auto last = client.Read();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->status, 200);
  EXPECT_TRUE(client.ClosedByServer());
}

TEST(ServerTest, HeadGetsTheHeaderOnlyAndTheConnectionStaysUsable) {
  Router router;
  router.HandleFallback([](Request& request, Response& response) {
    // HEAD is passed to the handler under its own name, so this handler refuses it with 405 like
    // any method other than GET.
    if (request.method != "GET") return response.PlainError(405, "method not allowed");
    response.body = "page";
  });
  auto running = Start(std::move(router));
  Client client(running.port);
  ASSERT_TRUE(client.Send("HEAD / HTTP/1.1\r\nHost: test\r\n\r\n"));
  // The client has to be told that this answers a HEAD request: Content-Length announces 19 bytes,
  // and it would otherwise wait for a body that does not come.
  auto head = client.Read(/*head_request=*/true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 405);
  // The length is that of the body left out: "method not allowed" has 18 characters and PlainError
  // ends it with a newline, which makes 19.
  EXPECT_EQ(head->Field("Content-Length"), "19");
  EXPECT_EQ(head->Field("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(head->body, "");
  // Had the server sent the 19 body bytes after all, they would stand in front of this answer and
  // spoil its parsing.
  ASSERT_TRUE(client.Send(Get("/")));
  auto page = client.Read();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "page");
}

TEST(ServerTest, HandlersRunInParallelAwayFromTheIOThread) {
  // One I/O thread: if a handler blocked it, the other requests could not even
  // be read, and no handler would ever see all of them arrive.
  constexpr int kRequests = 6;
  // The handler captures this state by reference. It is declared before running and is therefore
  // destroyed after it; keep that order when adding state.
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  Router router;
  router.Handle("/wait", [&](Request&, Response& response) {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    // The wait releases the mutex, which lets the other handlers enter and count themselves. On
    // timeout it returns the value of the condition, so a handler that never saw all six answers
    // "alone".
    bool together = changed.wait_for(lock, kGuard, [&] { return arrived >= kRequests; });
    response.body = together ? "together" : "alone";
  });
  // Each handler blocks until all have arrived, so the pool needs one thread for each request.
  // With five threads the sixth request could not start and the others would time out.
  auto running = Start(std::move(router), {}, /*io_threads=*/1, /*handler_threads=*/kRequests);
  std::vector<std::unique_ptr<Client>> clients;
  // All requests are sent before the first answer is read. Reading inside this loop would wait for
  // the first handler, which itself waits for the requests not yet sent.
  for (int i = 0; i < kRequests; ++i) {
    clients.push_back(std::make_unique<Client>(running.port));
    ASSERT_TRUE(clients.back()->Send(Get("/wait")));
  }
  for (auto& client : clients) {
    auto answer = client->Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "together");
  }
}

TEST(ServerTest, MalformedRequestsGet400AndTheServerGoesOn) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The binary case gives its length of 12 explicitly because it contains zero bytes; built from
  // the literal alone, the string would end at the first of them.
  const std::vector<Case> cases = {
      {"garbage", "hello there\r\n\r\n"},
      {"binary", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\r\n\r\n", 12)},
      {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n"},
      {"bad version", "GET / HTTP/x.y\r\nHost: a\r\n\r\n"},
      {"space in target", "GET /a b HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"broken escape in path", "GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"relative target", "GET echo HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"field without colon", "GET / HTTP/1.1\r\nHost: a\r\nnonsense\r\n\r\n"},
      {"bad Content-Length", "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n"},
      {"two Content-Lengths", "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
      {"bad chunk size", "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n"},
  };
  auto running = Start(EchoRouter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own connection, since the server closes it after the 400: once a request
    // cannot be parsed, the start of the next one is unknown.
    Client client(running.port);
    ASSERT_TRUE(client.Send(c.bytes));
    auto answer = client.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    // The body is the same for every case, so the client is not told which rule it broke.
    EXPECT_EQ(answer->body, "400 Bad Request\n");
    EXPECT_TRUE(client.ClosedByServer());
  }
  // A valid request on a new connection shows that the malformed ones harmed only their own
  // connections.
  Client after(running.port);
  ASSERT_TRUE(after.Send(Get("/echo")));
  auto answer = after.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST(ServerTest, BodyAboveTheLimitGets413) {
  Limits limits;
  limits.max_body_bytes = 1000;
  auto running = Start(EchoRouter(), limits);
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  std::string chunked_big = "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hexadecimal: 190 is 400 bytes. Each chunk fits the limit of 1000, and the sum
  // passes it with the third (400, 800, 1200), so the check has to cover the running total.
  for (int i = 0; i < 3; ++i) chunked_big += "190\r\n" + std::string(400, 'x') + "\r\n";
  chunked_big += "0\r\n\r\n";
  // The first case sends no body at all, so its 413 must come from the declared length. The last
  // one fixes the boundary: 1000 bytes pass and 1001 do not.
  const std::vector<Case> cases = {
      {"declared length above", "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 1001\r\n\r\n", 413},
      {"declared length above, body sent", Post("/echo", std::string(1001, 'x')), 413},
      {"chunked body growing above", chunked_big, 413},
      {"exactly at the limit", Post("/echo", std::string(1000, 'x')), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(running.port);
    ASSERT_TRUE(client.Send(c.bytes));
    auto answer = client.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.status == 413) {
      EXPECT_EQ(answer->body, "413 Request Entity Too Large\n");
      EXPECT_TRUE(client.ClosedByServer());
    }
  }
}

TEST(ServerTest, ProductionBodyLimitRefusesADeclaredLargeBody) {
  auto running = Start(EchoRouter());
  Client client(running.port);
  // Only the header is sent. One byte above the default limit is enough to be refused, without the
  // test having to produce a body of that size.
  ASSERT_TRUE(client.Send(fmt::format("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: {}\r\n\r\n", kMaxBodyBytes + 1)));
  auto answer = client.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
}

TEST(ServerTest, HeaderAboveTheLimitGets431) {
  auto running = Start(EchoRouter());
  Client fits(running.port);
  // The 200 bytes taken off leave room for the request line, the field name and the other fields,
  // so the whole header stays just within the limit.
  ASSERT_TRUE(fits.Send(Get("/echo", "X-Filler: " + std::string(kMaxHeaderBytes - 200, 'a') + "\r\n")));
  auto ok = fits.Read();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);

  Client too_big(running.port);
  // The filler alone is as long as the limit, so the rest of the header takes it over. The result
  // of Send is not asserted, because the server may refuse and close before it has taken all the
  // bytes.
  too_big.Send(Get("/echo", "X-Filler: " + std::string(kMaxHeaderBytes, 'a') + "\r\n"));
  auto refused = too_big.Read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 431);
  EXPECT_TRUE(too_big.ClosedByServer());
}

TEST(ServerTest, SilentAndSlowClientsAreDisconnected) {
  Limits limits;
  // Both timeouts are shortened so that the four disconnects below come quickly.
  limits.idle_timeout = 200ms;
  limits.read_timeout = 300ms;
  auto running = Start(EchoRouter(), limits);

  Client idle(running.port);  // kept alive after one answer, then silent
  ASSERT_TRUE(idle.Send(Get("/echo")));
  ASSERT_TRUE(idle.Read());
  EXPECT_TRUE(idle.ClosedByServer());

  Client silent(running.port);  // never sends a byte
  EXPECT_TRUE(silent.ClosedByServer());

  Client slow(running.port);  // starts a request and never finishes it
  ASSERT_TRUE(slow.Send("GET /echo HTTP/1.1\r\nHo"));
  EXPECT_TRUE(slow.ClosedByServer());

  Client slow_body(running.port);  // never sends the rest of the body it announced
  // The header is complete and 3 of the 10 announced bytes have arrived, so here the server knows
  // the request and answers 408 before it closes.
  ASSERT_TRUE(slow_body.Send("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc"));
  auto timed_out = slow_body.Read();
  ASSERT_TRUE(timed_out);
  EXPECT_EQ(timed_out->status, 408);
  EXPECT_TRUE(slow_body.ClosedByServer());
}

TEST(ServerTest, OpenConnectionsAreBounded) {
  Limits limits;
  limits.max_connections = 2;
  auto running = Start(EchoRouter(), limits);
  auto first = std::make_unique<Client>(running.port);
  Client second(running.port);
  // A full exchange on both connections makes sure the server has accepted and counted them. A
  // connect alone can succeed while the connection still waits in the system's backlog, and the
  // third client might then be let in.
  for (Client* client : {first.get(), &second}) {
    ASSERT_TRUE(client->Send(Get("/echo")));
    ASSERT_TRUE(client->Read());
  }
  Client third(running.port);  // answered at once instead of waiting
  ASSERT_TRUE(third.Send(Get("/echo")));
  auto refused = third.Read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body, "503 Service Unavailable\n");
  EXPECT_EQ(refused->Field("Connection"), "close");
  EXPECT_TRUE(third.ClosedByServer());
  // The refused connection takes no place in the count once it is closed.
  EXPECT_EQ(running.server->open_connections(), 2u);
  first->Close();
  // The server learns of the close on its own thread some time later, so the count is polled. The
  // fourth client connects only after the place is free.
  ASSERT_TRUE(Eventually([&] { return running.server->open_connections() == 1; }));
  Client fourth(running.port);
  ASSERT_TRUE(fourth.Send(Get("/echo")));
  auto answer = fourth.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST(ServerTest, StreamedBodyIsReadInPieces) {
  Router router;
  router.HandleStreaming("/stream", ReadInSmallPieces);
  auto running = Start(std::move(router));
  std::string body = "The quick brown fox jumps over the lazy dog, twice.";
  struct Case {
    const char* name;
    std::string request;
    std::string length;
  };
  // Both cases carry the same 51 bytes. The chunk sizes are hexadecimal, 4 + 10 + 1f being 4 + 16
  // + 31, and their borders do not line up with the 7-byte buffer.
  const std::vector<Case> cases = {
      {"Content-Length", Post("/stream", body), std::to_string(body.size())},
      {"chunked",
       "POST /stream HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4\r\nThe \r\n10\r\nquick brown fox \r\n1f\r\njumps over the lazy dog, twice.\r\n0\r\n\r\n",
       "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(running.port);
    ASSERT_TRUE(client.Send(c.request));
    auto answer = client.Read();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    auto parts = answer->body.substr(0, body.size());
    EXPECT_EQ(parts, body);
    // The largest read must fill the buffer exactly. The number of reads is not checked here,
    // since it depends on how the bytes arrive.
    EXPECT_NE(answer->body.find("|largest=7|"), std::string::npos) << answer->body;
    EXPECT_NE(answer->body.find("|length=" + c.length + "|done=true"), std::string::npos) << answer->body;
    // A body read to its end leaves the connection open for the next request.
    ASSERT_TRUE(client.Send(Post("/stream", "again")));
    auto next = client.Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "again|reads=1|largest=5|length=5|done=true");
  }
  // A GET without a body can go to a streaming route too: the first read reports the end at once,
  // and the length is "none".
  Client empty(running.port);
  ASSERT_TRUE(empty.Send(Get("/stream")));
  auto answer = empty.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "|reads=0|largest=0|length=none|done=true");
}

TEST(ServerTest, StreamedHandlerMayStopReadingEarly) {
  Router router;
  router.HandleStreaming("/stop", [](Request& request, Response& response) {
    char head[10];
    size_t got = 0;
    // Read may return fewer bytes than asked for, so the loop goes on behind what it already has.
    // The shrinking span keeps it inside head, and an error or an early end leaves a shorter
    // answer.
    while (got < sizeof head) {
      auto n = request.body_reader->Read(std::span<char>(head + got, sizeof head - got));
      if (!n || *n == 0) break;
      got += *n;
    }
    response.body = std::string(head, got);
  });
  auto running = Start(std::move(router));
  Client client(running.port);
  // With 200 KiB sent and 10 bytes read, nearly all of the body is still unread when the handler
  // returns. The replacement swaps ten characters for ten, so the size stays the same.
  std::string body(200 * 1024, 'z');
  body.replace(0, 10, "0123456789");
  ASSERT_TRUE(client.Send(Post("/stop", body)));
  auto answer = client.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "0123456789");
  // The unread rest would be taken for the next request if the connection stayed open, so the
  // answer announces the close and the server carries it out.
  EXPECT_EQ(answer->Field("Connection"), "close");
  EXPECT_TRUE(client.ClosedByServer());
}

TEST(ServerTest, ExpectContinueIsAnsweredOnlyWhenTheBodyIsRead) {
  Router router;
  router.HandleStreaming("/stream", ReadInSmallPieces);
  router.HandleStreaming("/refuse", [](Request&, Response& response) { response.PlainError(401, "Unauthorized"); });
  router.Handle("/echo", Echo);
  auto running = Start(std::move(router));
  // One streaming and one plain route: the first asks for the body through its reader, the second
  // needs the whole body before its handler runs. Both must bring the interim answer.
  for (const char* path : {"/stream", "/echo"}) {
    SCOPED_TRACE(path);
    Client client(running.port);
    ASSERT_TRUE(client.Send(fmt::format("POST {} HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n", path)));
    // The client holds its data back until this line has passed, so a server that waited for the
    // body first would fail here.
    EXPECT_EQ(client.ReadHeadText(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.Send("data"));
    auto answer = client.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The two handlers report differently: the streaming one starts with the data, and Echo puts
    // it after "body=".
    EXPECT_TRUE(answer->body.starts_with("data") || answer->body.find("body=data") != std::string::npos) << answer->body;
  }
  Client refused(running.port);
  ASSERT_TRUE(refused.Send("POST /refuse HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
  // The handler never touches the body reader, so its 401 comes although the client has not sent
  // the four bytes it announced.
  auto answer = refused.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(answer->body, "Unauthorized\n");
}

TEST(ServerTest, ClientLeavingCancelsTheRequest) {
  struct Seen {
    std::string error;
    bool context_done = false;
  };
  std::promise<Seen> streamed_seen;
  std::promise<bool> plain_cancelled;
  Router router;
  router.HandleStreaming("/upload", [&](Request& request, Response&) {
    char piece[64];
    for (;;) {
      auto n = request.body_reader->Read(piece);
      // Each way out of the loop sets the promise once and returns; setting it a second time would
      // throw. The context is looked at right after the failed read, so it must already be
      // cancelled by then.
      if (!n) return streamed_seen.set_value({n.error().message(), request.context.Done()});
      if (*n == 0) return streamed_seen.set_value({"ended", request.context.Done()});
    }
  });
  router.Handle("/hold", [&](Request& request, Response&) {
    std::promise<void> gone;
    // A plain handler has its whole body and no read that could fail, so it learns of the lost
    // client through this callback. It then also checks that the context itself reports the
    // cancellation.
    request.context.cancel_source()->OnCancel([&] { gone.set_value(); });
    plain_cancelled.set_value(gone.get_future().wait_for(kGuard) == std::future_status::ready && request.context.Done());
  });
  auto running = Start(std::move(router));

  Client uploader(running.port);
  // 11 of the 1000 announced bytes are sent, so the handler is still owed data when the client
  // closes.
  ASSERT_TRUE(uploader.Send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\nonly a part"));
  uploader.Close();
  // The future may be taken after the handler has set the value, because the promise's shared
  // state keeps it.
  auto streamed = streamed_seen.get_future();
  ASSERT_EQ(streamed.wait_for(kGuard), std::future_status::ready);
  Seen seen = streamed.get();
  EXPECT_EQ(seen.error, "client went away");
  EXPECT_TRUE(seen.context_done);

  // A complete request whose client merely ends its side is still answered
  // (see hostile_client_test.cpp); a reset leaves nobody to answer.
  Client waiter(running.port);
  ASSERT_TRUE(waiter.Send(Get("/hold")));
  waiter.Reset();
  auto plain = plain_cancelled.get_future();
  ASSERT_EQ(plain.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(plain.get());
}

TEST(ServerTest, MalformedChunkedStreamIsReportedToTheHandler) {
  Router router;
  router.HandleStreaming("/stream", ReadInSmallPieces);
  auto running = Start(std::move(router));
  Client client(running.port);
  // The first chunk is valid and the second size is not. A plain route answers such a body with
  // 400 before its handler runs; here the handler is already reading, so it gets the error and
  // chooses the answer itself.
  ASSERT_TRUE(client.Send("POST /stream HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nqq\r\n"));
  auto answer = client.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(answer->body, "malformed request body\n");
  EXPECT_TRUE(client.ClosedByServer());
}

TEST(ServerTest, CookiesComeInAndGoOut) {
  Router router;
  router.Handle("/cookies", [](Request& request, Response& response) {
    for (const auto& [name, value] : request.cookies) response.body += name + "=" + value + ";";
    response.body += " session=" + request.Cookie("orvane_session").value_or("(none)");
    // The handler checks the results itself, since the client can see only the cookies that were
    // accepted.
    EXPECT_TRUE(response.SetCookie({.name = "orvane_session",
                                    .value = "abc123",
                                    .expires = base::FromUnixMillis(784111777000),
                                    .http_only = true}));
    EXPECT_TRUE(response.SetCookie({.name = "second", .value = "", .same_site = SameSite::kLax}));
    // The line break in the value would start a header field of its own. SetCookie returns false
    // and adds nothing, so the answer carries two cookies and not three.
    EXPECT_FALSE(response.SetCookie({.name = "bad", .value = "x\r\nSet-Cookie: evil=1"}));
  });
  auto running = Start(std::move(router));
  Client client(running.port);
  ASSERT_TRUE(client.Send(Get("/cookies", "Cookie: a=1; orvane_session=\"s1\"; junk; c=3\r\nCookie: d=4\r\n")));
  auto answer = client.Read();
  ASSERT_TRUE(answer);
  // Both Cookie fields are joined in order, the quotes around s1 are removed, and "junk", having
  // no equals sign, is dropped without losing c=3 behind it.
  EXPECT_EQ(answer->body, "a=1;orvane_session=s1;c=3;d=4; session=s1");
  std::vector<std::string> set_cookies;
  // The loop starts at the first field with this name and stops at the first with another, so it
  // relies on equal names standing next to each other.
  for (auto it = answer->message.find("Set-Cookie"); it != answer->message.end() && it->name_string() == "Set-Cookie"; ++it)
    set_cookies.emplace_back(it->value());
  EXPECT_EQ(set_cookies, (std::vector<std::string>{
                             "orvane_session=abc123; Expires=Sun, 06 Nov 1994 08:49:37 GMT; HttpOnly",
                             "second=; SameSite=Lax",
                         }));
}

TEST(ServerTest, LayerAnswersForMissingRoutesAndFailingHandlers) {
  Router router;
  router.Handle("/throw", [](Request&, Response& response) {
    // This body is set before the throw and must not reach the client: the 500 brings its own
    // text.
    response.body = "half";
    throw std::runtime_error("boom");
  });
  router.Handle("/fields", [](Request&, Response& response) {
    // CR and LF each become a space, hence the two spaces expected below, and the text behind them
    // stays part of the value.
    response.headers.Set("X-Split", "a\r\nInjected: yes");
    // The server puts the real length in place of this one. With 999 and a 2-byte body the client
    // would wait for 997 bytes that never come.
    response.headers.Set("Content-Length", "999");
    response.body = "ok";
  });
  auto running = Start(std::move(router));
  Client client(running.port);
  ASSERT_TRUE(client.Send(Get("/nowhere")));
  auto missing = client.Read();
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "404 page not found\n");
  ASSERT_TRUE(client.Send(Get("/throw")));
  auto failed = client.Read();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, "500 Internal Server Error\n");
  ASSERT_TRUE(client.Send(Get("/fields")));
  auto fields = client.Read();
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->Field("X-Split"), "a  Injected: yes");
  EXPECT_EQ(fields->Field("Injected"), "");
  EXPECT_EQ(fields->Field("Content-Length"), "2");
  EXPECT_EQ(fields->body, "ok");
}

TEST(ServerTest, StopReleasesAHandlerWaitingForBody) {
  std::promise<void> entered;
  std::promise<std::string> outcome;
  Router router;
  router.HandleStreaming("/slow", [&](Request& request, Response&) {
    entered.set_value();
    char piece[16];
    // The client sends no byte of the 100 it announced, so this read has no data to return and is
    // expected to end with the error that Stop causes.
    auto n = request.body_reader->Read(piece);
    outcome.set_value(n ? "bytes" : n.error().message());
  });
  auto running = Start(std::move(router));
  Client client(running.port);
  ASSERT_TRUE(client.Send("POST /slow HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n"));
  // Stop must not come before the handler has started, or the request might never reach it and
  // outcome would stay unset.
  auto entered_future = entered.get_future();
  ASSERT_EQ(entered_future.wait_for(kGuard), std::future_status::ready);
  running.server->Stop();
  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(result.get(), "server stopped");
}

TEST(ServerTest, ListenReportsTheAddressAndCause) {
  auto running = Start(EchoRouter());
  Server second{Router()};
  std::string address = fmt::format("127.0.0.1:{}", running.port);
  // The running server holds this port, so the bind fails. The message must name the address as
  // well as the system's reason.
  auto taken = second.Listen(address);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message(), "listen tcp " + address + ": bind: Address already in use");
  // These fail in different ways: no port at all, a port that is not a number, and one above
  // 65535. Only the prefix with the address is checked, not the wording of the cause.
  for (const char* bad : {"nonsense", "127.0.0.1:http", "127.0.0.1:70000"}) {
    auto refused = Server(Router()).Listen(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().message().starts_with(std::string("listen tcp ") + bad + ": ")) << refused.error().message();
  }
}

}  // namespace
}  // namespace http
