#include "graphql/execution/worker_pool.h"

namespace graphql::detail {

WorkerPool::WorkerPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  exited_.wait(lock, [&] { return threads_ == 0; });
}

void WorkerPool::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  if (idle_ > queue_.size() - 1) {
    wake_.notify_one();
    return;
  }
  ++threads_;
  std::thread([this] { Run(); }).detach();
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!queue_.empty()) {
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      work = nullptr;
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    bool woken = wake_.wait_for(lock, idle_timeout_, [&] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woken) break;
  }
  --threads_;
  // Notify under the lock: the destructor may free the pool as soon as it sees zero.
  exited_.notify_all();
}

}  // namespace graphql::detail
