// The background pool's three forms of work: delayed tasks hold no thread
// while they wait, a serial queue holds at most one thread and bounds what
// waits in it.
#include "base/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "support/background.h"

namespace base {
namespace {

using namespace std::chrono_literals;

// A guard against a hang, not a measure: work that should start at once and
// has not after this long never will.
constexpr auto kGuard = 30s;

using taldex::testing::BackgroundThreadsFree;

TEST(DelayedWork, WaitsWithoutAThreadAndRunsWhenDue) {
  std::atomic<int> ran = 0;
  for (int i = 0; i < 100; ++i) RunInBackgroundAfter(1h, [&ran] { ++ran; });
  EXPECT_TRUE(BackgroundThreadsFree(BackgroundThreads())) << "delayed work must not hold pool threads while it waits";
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(RunDelayedNowForTesting(), 100u);
  WaitBackgroundIdle();
  EXPECT_EQ(ran, 100);
}

TEST(DelayedWork, StartsNoEarlierThanItsDelay) {
  const auto posted = std::chrono::steady_clock::now();
  std::promise<std::chrono::steady_clock::time_point> started;
  auto when = started.get_future();
  RunInBackgroundAfter(50ms, [&started] { started.set_value(std::chrono::steady_clock::now()); });
  ASSERT_EQ(when.wait_for(kGuard), std::future_status::ready);
  EXPECT_GE(when.get() - posted, 50ms);
}

TEST(SerialQueue, RunsInOrderOneAtATimeOnOneThread) {
  auto* queue = new SerialQueue(2000);  // outlives its tasks, as in the process
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running = 0, most = 0;
  std::vector<int> order;
  queue->Post([released] { released.wait(); });
  for (int i = 0; i < 1000; ++i) {
    queue->Post([&, i] {
      most = std::max(most.load(), ++running);
      order.push_back(i);
      --running;
    });
  }
  EXPECT_TRUE(BackgroundThreadsFree(BackgroundThreads() - 1)) << "a blocked queue must hold one pool thread only";
  release.set_value();
  queue->WaitIdle();
  EXPECT_EQ(most, 1);
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, BoundsWhatWaits) {
  auto* queue = new SerialQueue(8);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> first_started;
  queue->Post([&first_started, released] {
    first_started.set_value();
    released.wait();
  });
  ASSERT_EQ(first_started.get_future().wait_for(kGuard), std::future_status::ready);

  std::atomic<int> ran = 0;
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(queue->TryPost([&ran] { ++ran; })) << i;
  EXPECT_FALSE(queue->TryPost([&ran] { ran += 1000; })) << "a full queue takes nothing more";
  EXPECT_EQ(queue->waiting(), 8u);

  // Post waits for room instead of growing the queue.
  std::atomic<int> posted = 0;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      queue->Post([&ran] { ++ran; });
      ++posted;
    }
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(posted, 0) << "Post must wait while the queue is full";
  release.set_value();
  poster.join();
  queue->WaitIdle();
  EXPECT_EQ(ran, 108);
  EXPECT_EQ(queue->peak_waiting(), 8u);
}

TEST(SerialQueue, ReservedPlacesCountAndNeverWaitToBeFilled) {
  auto* queue = new SerialQueue(2);
  std::promise<void> release, first_started;
  std::shared_future<void> released = release.get_future().share();
  queue->Post([&first_started, released] {
    first_started.set_value();
    released.wait();
  });
  ASSERT_EQ(first_started.get_future().wait_for(kGuard), std::future_status::ready);

  std::vector<int> order;
  ASSERT_TRUE(queue->Reserve(std::chrono::steady_clock::now()));
  EXPECT_TRUE(queue->TryPost([&order] { order.push_back(1); }));
  // Full: one place taken, one task waiting.
  EXPECT_FALSE(queue->TryPost([] {}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue->Reserve(start + 50ms)) << "no room came by the deadline";
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  // A place given back is room again; a place filled never waits.
  queue->CancelReservation();
  ASSERT_TRUE(queue->Reserve(std::chrono::steady_clock::now()));
  queue->PostReserved([&order] { order.push_back(2); });
  EXPECT_EQ(queue->waiting(), 2u);
  release.set_value();
  queue->WaitIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(queue->Reserve(std::chrono::steady_clock::now()));
  queue->CancelReservation();
}

TEST(BackgroundDrain, DropsDelayedWorkAndWhatWaitsInSerialQueues) {
  std::atomic<int> ran = 0;
  for (int i = 0; i < 3; ++i) RunInBackgroundAfter(1h, [&ran] { ++ran; });
  auto* queue = new SerialQueue(16);
  std::promise<void> release, started;
  std::shared_future<void> released = release.get_future().share();
  queue->Post([&started, released] {
    started.set_value();
    released.wait();
  });
  for (int i = 0; i < 5; ++i) queue->Post([&ran] { ++ran; });
  ASSERT_EQ(started.get_future().wait_for(kGuard), std::future_status::ready);

  // 3 delayed, 5 waiting in the queue, and its drain task cut off while it runs.
  EXPECT_EQ(DrainBackground(std::chrono::steady_clock::now() + 100ms), 9u);
  release.set_value();
  queue->WaitIdle();
  EXPECT_EQ(RunDelayedNowForTesting(), 0u);
  WaitBackgroundIdle();
  EXPECT_EQ(ran, 0);
}

TEST(BackgroundDrain, FinishesWhatWaitsInSerialQueuesInTime) {
  std::atomic<int> ran = 0;
  auto* queue = new SerialQueue(16);
  for (int i = 0; i < 10; ++i) queue->Post([&ran] { ++ran; });
  EXPECT_EQ(DrainBackground(std::chrono::steady_clock::now() + kGuard), 0u);
  EXPECT_EQ(ran, 10);
}

}  // namespace
}  // namespace base
