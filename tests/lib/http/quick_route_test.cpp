// Quick routes: the quick handler runs on the I/O thread and either answers
// there or passes the rest, with what it decoded, to a handler thread, which
// keeps the bounds, the 500 for a throw and the cancellation of a plain route.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "http/server.h"
#include "test_client.h"
#include "test_server.h"

namespace http {
namespace {

using testing::Client;
using testing::Post;
using testing::Start;

constexpr auto kGuard = std::chrono::seconds(testing::kGuardSeconds);

// Where the work of each request ran.
struct Threads {
  std::mutex mutex;
  std::set<std::thread::id> quick;
  std::set<std::thread::id> rest;
  int quick_calls = 0;

  void Quick() {
    std::lock_guard lock(mutex);
    quick.insert(std::this_thread::get_id());
    ++quick_calls;
  }
  void Rest() {
    std::lock_guard lock(mutex);
    rest.insert(std::this_thread::get_id());
  }
};

// Answers "quick <body>" at once; a body starting with "pass" goes on with
// its decoded form (upper case), answered "rest <decoded>".
QuickHandler Triage(Threads& threads) {
  return [&threads](Request& request, Response& response) -> Continuation {
    threads.Quick();
    if (!request.body.starts_with("pass")) {
      response.body = "quick " + request.body;
      return nullptr;
    }
    std::string decoded = request.body;
    for (char& c : decoded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return [&threads, decoded = std::move(decoded)](Request&, Response& res) {
      threads.Rest();
      res.body = "rest " + decoded;
    };
  };
}

TEST(QuickRouteTest, AnswersOnTheIOThreadOrPassesOnWhatItDecoded) {
  Threads threads;
  Router router;
  router.HandleQuick("/q", Triage(threads));
  auto running = Start(std::move(router), {}, /*io_threads=*/1, /*handler_threads=*/4);
  Client client(running.port);
  const std::pair<const char*, const char*> exchanges[] = {
      {"one", "quick one"}, {"pass two", "rest PASS TWO"}, {"three", "quick three"}, {"pass four", "rest PASS FOUR"}};
  for (const auto& [body, expected] : exchanges) {
    ASSERT_TRUE(client.Send(Post("/q", body)));
    auto answer = client.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, expected);
  }
  std::lock_guard lock(threads.mutex);
  EXPECT_EQ(threads.quick_calls, 4);  // once per request: nothing is decoded twice
  ASSERT_EQ(threads.quick.size(), 1u);  // the one I/O thread
  ASSERT_FALSE(threads.rest.empty());
  for (std::thread::id id : threads.rest) EXPECT_FALSE(threads.quick.contains(id));
}

TEST(QuickRouteTest, AQuickAnswerNeedsNoRoomInTheHandlerPool) {
  // One handler thread, no waiting room: while a request holds the thread,
  // what is passed on gets 503, and quick answers still come.
  Threads threads;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  Router router;
  router.HandleQuick("/q", Triage(threads));
  router.Handle("/hold", [&](Request&, Response& response) {
    holding.set_value();
    released.wait_for(kGuard);
    response.body = "held";
  });
  Limits limits;
  limits.max_waiting_requests = 0;
  auto running = Start(std::move(router), limits, /*io_threads=*/2, /*handler_threads=*/1);
  Client holder(running.port);
  ASSERT_TRUE(holder.Send(Post("/hold", "")));
  ASSERT_EQ(holding.get_future().wait_for(kGuard), std::future_status::ready);

  Client quick(running.port);
  ASSERT_TRUE(quick.Send(Post("/q", "at once")));
  auto answered = quick.Read();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, "quick at once");
  Client passed(running.port);
  ASSERT_TRUE(passed.Send(Post("/q", "pass on")));
  auto busy = passed.Read();
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->Field("Retry-After"), "1");

  release.set_value();
  auto held = holder.Read();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->body, "held");
}

TEST(QuickRouteTest, AThrowOnEitherThreadGets500AndTheConnectionGoesOn) {
  Router router;
  router.HandleQuick("/q", [](Request& request, Response& response) -> Continuation {
    if (request.body == "throw here") throw std::runtime_error("boom");
    if (request.body == "throw later")
      return [](Request&, Response& res) {
        res.body = "half";
        throw std::runtime_error("boom");
      };
    response.body = "fine";
    return nullptr;
  });
  auto running = Start(std::move(router));
  Client client(running.port);
  for (const char* body : {"throw here", "throw later", "fine"}) {
    ASSERT_TRUE(client.Send(Post("/q", body)));
    auto answer = client.Read();
    ASSERT_TRUE(answer) << body;
    if (std::string_view(body) == "fine") {
      EXPECT_EQ(answer->status, 200);
      EXPECT_EQ(answer->body, "fine");
    } else {
      EXPECT_EQ(answer->status, 500) << body;
      EXPECT_EQ(answer->body, "500 Internal Server Error\n") << body;
    }
  }
}

TEST(QuickRouteTest, WhatIsPassedOnIsCancelledByAResetAndByTheDeadline) {
  struct Watch {
    std::promise<void> started;
    std::promise<bool> cancelled;
  };
  Watch by_reset, by_deadline;
  Router router;
  router.HandleQuick("/q", [&](Request& request, Response&) -> Continuation {
    // Not cancellable while the quick handler runs: it cannot wait.
    EXPECT_EQ(request.context.cancel_source(), nullptr);
    Watch* watch = request.body == "reset" ? &by_reset : &by_deadline;
    return [watch](Request& req, Response&) {
      std::promise<void> gone;
      req.context.cancel_source()->OnCancel([&] { gone.set_value(); });
      watch->started.set_value();
      watch->cancelled.set_value(gone.get_future().wait_for(kGuard) == std::future_status::ready &&
                                 req.context.Done());
    };
  });
  Limits limits;
  limits.request_timeout = std::chrono::milliseconds(300);
  auto running = Start(std::move(router), limits);

  Client resetter(running.port);
  ASSERT_TRUE(resetter.Send(Post("/q", "reset")));
  ASSERT_EQ(by_reset.started.get_future().wait_for(kGuard), std::future_status::ready);
  resetter.Reset();
  auto reset = by_reset.cancelled.get_future();
  ASSERT_EQ(reset.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(reset.get());

  Client waiter(running.port);
  ASSERT_TRUE(waiter.Send(Post("/q", "deadline")));
  auto deadline = by_deadline.cancelled.get_future();
  ASSERT_EQ(deadline.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(deadline.get());
  auto answer = waiter.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

}  // namespace
}  // namespace http
