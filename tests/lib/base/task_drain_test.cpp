// Draining thread pools at the process's orderly end.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "base/task.h"

namespace base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A guard against a hang, never a measure.
constexpr auto kGuard = 20s;

// Ten tasks on two threads leave some queued when the drain begins, so a result of 0 together with
// done at 10 shows that queued tasks are run and not only the running ones awaited.
TEST(ThreadPoolDrainTest, WaitsForQueuedWorkAndReportsNothingDropped) {
  ThreadPool pool(2);
  std::atomic<int> done{0};
  for (int i = 0; i < 10; ++i) pool.Post([&] { ++done; });
  EXPECT_EQ(pool.Drain(Clock::now() + kGuard), 0u);
  EXPECT_EQ(done.load(), 10);
}

TEST(ThreadPoolDrainTest, DropsWhatOutlastsTheDeadline) {
  ThreadPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::atomic<int> later_ran{0};
  pool.Post([&, released] {
    started.set_value();
    // The wait is bounded so that a test that ends before release is set cannot hold the pool's
    // only thread for good.
    released.wait_for(kGuard);
  });
  pool.Post([&] { ++later_ran; });
  pool.Post([&] { ++later_ran; });
  // The first task must be inside its code before the drain starts, so that the count covers a
  // running task as well as queued ones.
  started.get_future().wait();
  // One still running and two queued behind it do not finish in time.
  EXPECT_EQ(pool.Drain(Clock::now() + 100ms), 3u);
  release.set_value();
  pool.WaitIdle();
  // Still 0 after the pool is idle: the two queued tasks were discarded by the drain, not merely
  // postponed.
  EXPECT_EQ(later_ran.load(), 0);
  // The pool goes on taking work afterwards.
  pool.Post([&] { ++later_ran; });
  pool.WaitIdle();
  EXPECT_EQ(later_ran.load(), 1);
}

TEST(BackgroundDrainTest, FinishesWhatWasStarted) {
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) RunInBackground([&] { ++done; });
  EXPECT_EQ(DrainBackground(Clock::now() + kGuard), 0u);
  EXPECT_EQ(done.load(), 20);
}

// Every background thread held until released, as when slow work fills the pool.
class BusyPool {
 public:
  // Posts one blocking task per background thread and waits until each has started. It gives up
  // silently after kGuard, so a test has to check all_busy() before relying on it.
  BusyPool() {
    std::shared_future<void> released = release_.get_future().share();
    for (size_t i = 0; i < BackgroundThreads(); ++i) {
      RunInBackground([this, released] {
        ++started_;
        released.wait();
      });
    }
    const auto guard = Clock::now() + kGuard;
    while (started_.load() < BackgroundThreads() && Clock::now() < guard) std::this_thread::yield();
  }
  ~BusyPool() { Release(); }
  void Release() {
    // A second set_value on the same promise would throw, and both the test and the destructor
    // call Release.
    if (!released_) release_.set_value();
    released_ = true;
  }
  bool all_busy() const { return started_.load() == BackgroundThreads(); }

 private:
  std::promise<void> release_;
  std::atomic<size_t> started_{0};
  bool released_ = false;
};

// Each pool thread is blocked until Release, so the ten tasks can finish only if the drain does
// not depend on getting one of those threads.
TEST(QueueDrainTest, RunsTheQueueToItsEndWhenThePoolHasNoThreadForIt) {
  auto* queue = new SerialQueue(64);  // outlives its tasks, as in the process
  BusyPool busy;
  ASSERT_TRUE(busy.all_busy());
  std::vector<int> order;
  for (int i = 0; i < 10; ++i) queue->Post([&order, i] { order.push_back(i); });

  const DrainCount count = DrainQueue(*queue, Clock::now() + kGuard);
  EXPECT_EQ(count.finished, 10u);
  EXPECT_EQ(count.dropped, 0u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  busy.Release();
  queue->WaitIdle();  // its run on the pool finds nothing left
  // Still 10 once the pool's threads are free again: no task the drain ran is run a second time.
  EXPECT_EQ(order.size(), 10u);
}

TEST(QueueDrainTest, CountsWhatOutlastsTheDeadlineAsDropped) {
  auto* queue = new SerialQueue(64);
  std::promise<void> release, started;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  queue->Post([&started, released] {
    started.set_value();
    released.wait();
  });
  ASSERT_EQ(started.get_future().wait_for(kGuard), std::future_status::ready);
  for (int i = 0; i < 3; ++i) queue->Post([&ran] { ++ran; });

  const DrainCount count = DrainQueue(*queue, Clock::now() + 100ms);
  EXPECT_EQ(count.finished, 0u);
  EXPECT_EQ(count.dropped, 4u) << "three waiting and the one running";
  release.set_value();
  queue->WaitIdle();
  EXPECT_EQ(ran.load(), 0);
}

TEST(BackgroundDrainTest, CountsWhatFinishedAndWhatWasDropped) {
  std::atomic<int> done{0};
  for (int i = 0; i < 5; ++i) RunInBackground([&] { ++done; });
  auto* queue = new SerialQueue(64);
  for (int i = 0; i < 7; ++i) queue->Post([&] { ++done; });
  // One hour lies far beyond the 20 s deadline, so this task cannot fall due during the drain: 5 +
  // 7 = 12 tasks run and this one is dropped.
  RunInBackgroundAfter(1h, [&] { ++done; });
  const DrainCount count = DrainBackgroundCounted(Clock::now() + kGuard);
  EXPECT_EQ(done.load(), 12);
  EXPECT_LE(count.finished, 12u) << "some may have finished before the drain began";
  EXPECT_EQ(count.dropped, 1u) << "the delayed task";
}

}  // namespace
}  // namespace base
