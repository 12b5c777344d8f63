// The fair reader/writer lock: readers share it, a writer is alone, a waiting
// writer is served after the readers already inside even while readers keep
// coming, and readers that waited behind a writer go before the next writer.
#include "base/fair_shared_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace base {
namespace {

// A guard against a hang, not a measure: what it waits for takes microseconds.
constexpr auto kGuard = std::chrono::seconds(20);

// Waits until condition holds, within the guard.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The order in which threads got the lock.
class Journal {
 public:
  void Note(std::string entry) {
    std::lock_guard guard(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard guard(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

TEST(FairSharedMutex, ReadersShareAndAWriterIsAlone) {
  FairSharedMutex lock;
  std::atomic<int> readers = 0;
  std::atomic<int> writers = 0;
  std::atomic<bool> overlap = false;
  std::atomic<int> most_readers = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 7 == 0) {
          std::unique_lock writing(lock);
          if (++writers != 1 || readers != 0) overlap = true;
          --writers;
        } else {
          std::shared_lock reading(lock);
          const int inside = ++readers;
          if (writers != 0) overlap = true;
          for (int seen = most_readers; inside > seen && !most_readers.compare_exchange_weak(seen, inside);) {
          }
          --readers;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlap) << "a writer met a reader or another writer";
  const FairSharedMutex::State idle = lock.state();
  EXPECT_EQ(idle.readers, 0u);
  EXPECT_FALSE(idle.writer);
  EXPECT_EQ(idle.readers_waiting + idle.writers_waiting, 0u);

  std::shared_lock first(lock);
  std::promise<void> second_in;
  std::thread second([&] {
    std::shared_lock reading(lock);
    second_in.set_value();
  });
  EXPECT_EQ(second_in.get_future().wait_for(kGuard), std::future_status::ready) << "two readers at once";
  second.join();
}

TEST(FairSharedMutex, AWaitingWriterHoldsBackLaterReaders) {
  FairSharedMutex lock;
  Journal journal;
  std::shared_lock early(lock);
  std::thread writer([&] {
    std::unique_lock writing(lock);
    journal.Note("writer");
  });
  ASSERT_TRUE(Eventually([&] { return lock.state().writers_waiting == 1; }));
  std::thread late([&] {
    std::shared_lock reading(lock);
    journal.Note("late reader");
  });
  ASSERT_TRUE(Eventually([&] { return lock.state().readers_waiting == 1; }))
      << "a reader arriving behind a waiting writer waits";
  journal.Note("early reader leaves");
  early.unlock();
  writer.join();
  late.join();
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"early reader leaves", "writer", "late reader"}));
}

TEST(FairSharedMutex, ReadersThatWaitedGoBeforeTheNextWriter) {
  FairSharedMutex lock;
  Journal journal;
  std::unique_lock first(lock);
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      std::shared_lock reading(lock);
      journal.Note("reader");
    });
  }
  ASSERT_TRUE(Eventually([&] { return lock.state().readers_waiting == 3; }));
  std::thread second([&] {
    std::unique_lock writing(lock);
    journal.Note("second writer");
  });
  ASSERT_TRUE(Eventually([&] { return lock.state().writers_waiting == 1; }));
  first.unlock();
  for (auto& reader : readers) reader.join();
  second.join();
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"reader", "reader", "reader", "second writer"}));
}

// Under std::shared_mutex (readers preferred) the writer here waits as long
// as the readers keep overlapping, which they do without end.
TEST(FairSharedMutex, AWriterGetsItsTurnWhileReadersCycleWithoutPause) {
  FairSharedMutex lock;
  std::atomic<bool> stop = false;
  std::atomic<int64_t> reads = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        std::shared_lock reading(lock);
        ++reads;
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // holds it across a "call"
      }
    });
  }
  ASSERT_TRUE(Eventually([&] { return reads > 100; }));
  auto written = std::async(std::launch::async, [&] {
    for (int i = 0; i < 20; ++i) std::unique_lock writing(lock);
  });
  const bool done = written.wait_for(kGuard) == std::future_status::ready;
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_TRUE(done) << "the writer never got its turn";
}

}  // namespace
}  // namespace base
