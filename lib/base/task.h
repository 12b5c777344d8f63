// Thread pools for blocking work and fire-and-forget background tasks.
//
// Background tasks (change records, session refreshes, derivations) never reach
// the request that started them: the runner logs nothing and swallows every
// exception, so a failure there cannot crash the process or delay an answer.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

class ThreadPool {
 public:
  explicit ThreadPool(size_t threads);
  ~ThreadPool();  // finishes queued work, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void Post(std::function<void()> work);
  // Blocks until the queue is empty and no work is running.
  void WaitIdle();
  // For an orderly end: waits until the queue is empty and no work is
  // running, or deadline passed; then drops the work still queued. Returns how
  // many tasks did not finish (dropped from the queue or still running).
  size_t Drain(std::chrono::steady_clock::time_point deadline);
  size_t size() const { return threads_.size(); }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Starts work as a fire-and-forget task on the process-wide background pool.
void RunInBackground(std::function<void()> work);
// For tests and orderly tools: waits until every background task has finished.
void WaitBackgroundIdle();
// For the process's orderly end: ThreadPool::Drain of the background pool.
size_t DrainBackground(std::chrono::steady_clock::time_point deadline);

}  // namespace base
