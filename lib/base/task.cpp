#include "base/task.h"

namespace base {

ThreadPool::ThreadPool(size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void ThreadPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

size_t ThreadPool::Drain(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (idle_.wait_until(lock, deadline, [this] { return queue_.empty() && running_ == 0; })) return 0;
  const size_t unfinished = queue_.size() + running_;
  queue_.clear();
  return unfinished;
}

void ThreadPool::Run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and drained
      work = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    try {
      work();
    } catch (...) {
      // Background work reports nowhere; see the header.
    }
    {
      std::lock_guard lock(mutex_);
      --running_;
      if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
  }
}

namespace {
ThreadPool& BackgroundPool() {
  // Never destroyed: tasks may still run while the process exits.
  static ThreadPool* pool = new ThreadPool(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}
}  // namespace

void RunInBackground(std::function<void()> work) { BackgroundPool().Post(std::move(work)); }
void WaitBackgroundIdle() { BackgroundPool().WaitIdle(); }
size_t DrainBackground(std::chrono::steady_clock::time_point deadline) { return BackgroundPool().Drain(deadline); }

}  // namespace base
