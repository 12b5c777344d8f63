// Draining thread pools at the process's orderly end.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "base/task.h"

namespace base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A guard against a hang, never a measure.
constexpr auto kGuard = 20s;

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
    released.wait_for(kGuard);
  });
  pool.Post([&] { ++later_ran; });
  pool.Post([&] { ++later_ran; });
  started.get_future().wait();
  // One still running and two queued behind it do not finish in time.
  EXPECT_EQ(pool.Drain(Clock::now() + 100ms), 3u);
  release.set_value();
  pool.WaitIdle();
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

}  // namespace
}  // namespace base
