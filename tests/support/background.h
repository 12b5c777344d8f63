// Test helpers for the background pool (base/task.h).
#pragma once

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "base/task.h"

namespace taldex::testing {

// True when n tasks posted now all run at the same time, that is when n
// threads of the background pool are free (within a guard of 30 seconds
// against a hang, not a measure). Tasks that never started hold only what
// they share, and end once threads free up.
inline bool BackgroundThreadsFree(size_t n) {
  using namespace std::chrono_literals;
  auto arrived = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(n));
  auto finished = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(n));
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  for (size_t i = 0; i < n; ++i) {
    base::RunInBackground([arrived, finished, released] {
      arrived->count_down();
      released.wait();
      finished->count_down();
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool all = false;
  while (!(all = arrived->try_wait()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  release->set_value();
  if (all) finished->wait();
  return all;
}

}  // namespace taldex::testing
