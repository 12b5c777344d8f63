// Helpers of the change tests: collecting the logger's lines, and waiting for
// a condition without ever asserting on how long it took.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/time.h"
#include "model/change/change.h"

namespace taldex::change::testing {

// A generous bound so that a broken wake-up fails the test instead of hanging it.
inline constexpr auto kDeadline = std::chrono::seconds(30);

// Polls until done() holds; false when the deadline passed first.
inline bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The lines a logger wrote, safe to fill from the logger's thread.
class Lines {
 public:
  void Add(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    added_.notify_all();
  }
  // Waits until at least n lines are there; false at the deadline.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, kDeadline, [&] { return lines_.size() >= n; });
  }
  std::vector<std::string> Get() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> lines_;
};

// A change with the given ID and otherwise fixed values.
inline Change MakeChange(int64_t id, std::string model = "Post", std::string op = "add") {
  return Change{.ID = id,
                .Time = base::FromUnixMillis(1520086020000 + id),  // 2018-03-03T14:07:00Z
                .Model = std::move(model),
                .Op = std::move(op),
                .Author = "alice",
                .ObjectID = "P" + std::to_string(id)};
}

}  // namespace taldex::change::testing
