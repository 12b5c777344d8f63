// Locks by key: holders of one key never wait for another key's, one key
// keeps its reader/writer rules, and entries go once nobody uses them.
#include "base/keyed_shared_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace base {
namespace {

// A guard against a hang, not a measure: what it waits for takes microseconds.
constexpr auto kGuard = std::chrono::seconds(20);

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(KeyedSharedMutexTest, AHeldKeyDelaysNoOtherKey) {
  KeyedSharedMutex locks;
  auto writing = locks.Lock("L1");
  auto other_writer = std::async(std::launch::async, [&] { auto held = locks.Lock("L2"); });
  auto other_reader = std::async(std::launch::async, [&] { auto held = locks.LockShared("L3"); });
  EXPECT_EQ(other_writer.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(other_reader.wait_for(kGuard), std::future_status::ready);
}

TEST(KeyedSharedMutexTest, OneKeySharesReadersAndKeepsAWriterAlone) {
  KeyedSharedMutex locks;
  std::optional<KeyedSharedMutex::Guard> first(locks.LockShared("L1"));
  auto second = std::async(std::launch::async, [&] { auto held = locks.LockShared("L1"); });
  EXPECT_EQ(second.wait_for(kGuard), std::future_status::ready) << "readers of one key share it";

  auto writer = std::async(std::launch::async, [&] { auto held = locks.Lock("L1"); });
  ASSERT_TRUE(Eventually([&] { return locks.StateOf("L1").writers_waiting == 1; }));
  // Fair: a reader coming after the waiting writer waits behind it.
  auto late_reader = std::async(std::launch::async, [&] { auto held = locks.LockShared("L1"); });
  ASSERT_TRUE(Eventually([&] { return locks.StateOf("L1").readers_waiting == 1; }));
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  first.reset();
  EXPECT_EQ(writer.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(late_reader.wait_for(kGuard), std::future_status::ready);
}

TEST(KeyedSharedMutexTest, EntriesAreFreedByTheLastUser) {
  KeyedSharedMutex locks;
  {
    auto a = locks.Lock("L1");
    auto b = locks.LockShared("L2");
    auto c = locks.LockShared("L2");
    EXPECT_EQ(locks.KeysInUse(), 2u);
    auto moved = std::move(a);
    EXPECT_EQ(locks.KeysInUse(), 2u);
  }
  EXPECT_EQ(locks.KeysInUse(), 0u);

  // Many keys from many threads, each taken and left: none stays behind.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string key = "L" + std::to_string((t * 7 + i) % 50);
        if (i % 3 == 0) {
          auto held = locks.Lock(key);
        } else {
          auto held = locks.LockShared(key);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(locks.KeysInUse(), 0u);
  EXPECT_EQ(locks.StateOf("L1").readers, 0u);
}

}  // namespace
}  // namespace base
