// The orderly end of a server under requests in progress.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "http/body_reader.h"
#include "http/server.h"
#include "test_client.h"
#include "test_server.h"

namespace http {
namespace {

using testing::Client;
using testing::Connects;
using testing::Get;
using testing::Post;
using testing::Start;
using namespace std::chrono_literals;

// Upper bound for waits that should end much sooner, so that a broken server fails the test
// instead of hanging it.
constexpr auto kGuard = std::chrono::seconds(testing::kGuardSeconds);

// A handler that waits until the test lets it go.
class Hold {
 public:
  // Runs on the handler thread. The flags stay set, so a Release that comes first lets it through
  // at once. Waiting gives up the mutex, which lets WaitEntered and Release in. After kGuard it
  // returns even without a Release.
  void Wait() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kGuard, [this] { return released_; });
  }
  // False when no handler arrived within kGuard.
  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGuard, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// Adds up the pieces until a read returns 0. A body sent as "abc" and later "def" gives "read 6"
// however the reads split it; a failed read is answered with 500 and the error's message.
void ReadWhole(Request& request, Response& response) {
  size_t total = 0;
  char piece[64];
  for (;;) {
    auto n = request.body_reader->Read(piece);
    if (!n) return response.PlainError(500, n.error().message());
    if (*n == 0) break;
    total += *n;
  }
  response.body = fmt::format("read {}", total);
}

// Brings four connections into different states before shutdown begins, then finishes them one by
// one from the client's side. Hold is declared before the server because the handler refers to it.
TEST(ShutdownTest, RequestsInProgressAreAnsweredAndIdleConnectionsClosed) {
  Hold hold;
  Router router;
  router.Handle("/hold", [&](Request&, Response& response) {
    hold.Wait();
    response.body = "held";
  });
  router.Handle("/echo", [](Request& request, Response& response) { response.body = "echo " + request.body; });
  router.HandleStreaming("/upload", ReadWhole);
  Limits limits;
  // Has to be long enough for the late client to send its request after shutdown began, and short
  // enough for the idle one to be closed within the client's read guard.
  limits.shutdown_idle_grace = 1s;
  auto running = Start(std::move(router), limits);

  Client busy(running.port);  // its handler runs when shutdown begins
  ASSERT_TRUE(busy.Send(Get("/hold")));
  ASSERT_TRUE(hold.WaitEntered());
  Client uploading(running.port);  // half its body sent
  ASSERT_TRUE(uploading.Send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 6\r\n\r\nabc"));
  Client idle(running.port);  // kept alive after an answer, then silent
  ASSERT_TRUE(idle.Send(Get("/echo")));
  ASSERT_TRUE(idle.Read());
  Client late(running.port);  // kept alive; its next request is on its way when shutdown begins
  ASSERT_TRUE(late.Send(Get("/echo")));
  ASSERT_TRUE(late.Read());

  // Shutdown blocks until the connections are done, so it runs on its own thread while this one
  // plays the clients.
  auto shutdown = std::async(std::launch::async, [&] { return running.server->Shutdown(kGuard); });
  // A refused connect shows that shutdown is under way. Without this wait the late request could
  // be served as an ordinary one, without "Connection: close".
  ASSERT_TRUE(testing::Eventually([&] { return !Connects(running.port); }));

  ASSERT_TRUE(late.Send(Post("/echo", "late")));
  auto late_answer = late.Read();
  ASSERT_TRUE(late_answer);
  EXPECT_EQ(late_answer->body, "echo late");
  EXPECT_EQ(late_answer->Field("Connection"), "close");
  EXPECT_TRUE(late.EndedByServer());

  ASSERT_TRUE(uploading.Send("def"));
  auto uploaded = uploading.Read();
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->body, "read 6");
  EXPECT_EQ(uploaded->Field("Connection"), "close");
  EXPECT_TRUE(uploading.EndedByServer());

  EXPECT_TRUE(idle.EndedByServer());  // after the grace, without a reset

  hold.Release();
  auto held = busy.Read();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->body, "held");
  EXPECT_EQ(held->Field("Connection"), "close");
  EXPECT_TRUE(busy.EndedByServer());

  ASSERT_EQ(shutdown.wait_for(kGuard), std::future_status::ready);
  ShutdownReport report = shutdown.get();
  // The late, uploading and busy requests. The two echo answers read before shutdown are not
  // counted.
  EXPECT_EQ(report.answered, 3u);
  EXPECT_EQ(report.cut_off, 0u);
  EXPECT_EQ(report.handlers_running, 0u);
  EXPECT_EQ(running.server->open_connections(), 0u);
}

// The handler returns only on cancellation or after kGuard, far beyond the 300ms window, so its
// request is cut off rather than answered.
TEST(ShutdownTest, WhatOutlastsTheWindowIsCutOff) {
  std::promise<bool> cancelled;
  Router router;
  router.Handle("/stuck", [&](Request& request, Response& response) {
    std::promise<void> done;
    // The callback refers to a local promise; the wait on the next line keeps that promise alive
    // until the callback has run or the guard ends.
    request.context.cancel_source()->OnCancel([&] { done.set_value(); });
    cancelled.set_value(done.get_future().wait_for(kGuard) == std::future_status::ready);
    response.body = "too late";
  });
  auto running = Start(std::move(router));
  Client stuck(running.port);
  ASSERT_TRUE(stuck.Send(Get("/stuck")));
  // Sending alone does not mean the server has taken the request. Shutdown started earlier might
  // find nothing to cut off.
  ASSERT_TRUE(testing::Eventually([&] { return running.server->admitted_requests() == 1; }));

  ShutdownReport report = running.server->Shutdown(300ms);
  EXPECT_EQ(report.cut_off, 1u);
  EXPECT_EQ(report.answered, 0u);
  auto handler = cancelled.get_future();
  ASSERT_EQ(handler.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(handler.get());
  // The connection ends without an answer: "too late" does not reach the client.
  EXPECT_FALSE(stuck.Read());
  EXPECT_FALSE(Connects(running.port));
}

TEST(ShutdownTest, AnIdleServerStopsAtOnce) {
  Router router;
  auto running = Start(std::move(router));
  ShutdownReport report = running.server->Shutdown(kGuard);
  EXPECT_EQ(report.answered, 0u);
  EXPECT_EQ(report.cut_off, 0u);
  EXPECT_FALSE(Connects(running.port));
  running.server->Stop();  // still safe
}

// Fills the single served place and the single refusal place, so that three more clients connect
// but are not accepted by the server. Shutdown must then take them from the queue and answer each
// with 503.
TEST(ShutdownTest, ClientsWaitingInTheKernelsQueueAreRefusedNotReset) {
  Router router;
  router.Handle("/echo", [](Request& request, Response& response) { response.body = "echo " + request.body; });
  Limits limits;
  limits.max_connections = 1;
  limits.max_refused_connections = 1;
  // Keeps the refused connection in its place while the queue is set up and checked; it must last
  // well beyond the 100ms check below.
  limits.linger_timeout = 5s;
  limits.shutdown_idle_grace = 200ms;
  auto running = Start(std::move(router), limits);
  Client served(running.port);  // kept alive, silent
  ASSERT_TRUE(served.Send(Get("/echo")));
  ASSERT_TRUE(served.Read());
  Client refused(running.port);  // 503, and still open while the server lingers
  auto busy = refused.Read();
  ASSERT_TRUE(busy);
  ASSERT_EQ(busy->status, 503);
  // Both bounds reached: these wait in the kernel's queue.
  std::vector<std::unique_ptr<Client>> queued;
  for (int i = 0; i < 3; ++i) {
    queued.push_back(std::make_unique<Client>(running.port));
    // Connecting and sending succeed although the server has not accepted: the kernel completes
    // the handshake and buffers the bytes.
    ASSERT_TRUE(queued.back()->Send(Post("/echo", "queued")));
  }
  EXPECT_FALSE(queued.front()->Readable(100)) << "a queued client is not served yet";

  auto shutdown = std::async(std::launch::async, [&] { return running.server->Shutdown(kGuard); });
  for (auto& client : queued) {
    auto answer = client->Read();
    ASSERT_TRUE(answer) << "reset instead of refused";
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(answer->Field("Retry-After"), "1");
    // Closes the client's end right after its answer, so the server need not linger for it.
    client->Close();
  }
  refused.Close();
  EXPECT_TRUE(served.EndedByServer());
  ASSERT_EQ(shutdown.wait_for(kGuard), std::future_status::ready);
  // Neither the refused clients nor the idle one count as cut off.
  EXPECT_EQ(shutdown.get().cut_off, 0u);
}

}  // namespace
}  // namespace http
