/*
 * Runs posted work on a bounded set of detached threads that start on demand and end when idle too
 * long. Post() hands work to Run() through one queue; the mutex guards the queue, the counters and
 * the flags, while the tenant count is atomic and stands apart. Threads are not joined, so the
 * destructor relies on the thread count reaching zero.
 */
#include "graphql/execution/worker_pool.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace graphql {
namespace {

bool StartDetachedThread(std::function<void()> run) {
  try {
    std::thread(std::move(run)).detach();
    return true;
  } catch (const std::exception&) {  // std::system_error, or no memory for the thread's state
    return false;
  }
}

}  // namespace

std::shared_ptr<WorkerPool> WorkerPool::Shared() {
  // Never destroyed: its threads may still be idle when static destructors run.
  static auto* pool = new std::shared_ptr<WorkerPool>(Create({}));
  return *pool;
}

std::shared_ptr<WorkerPool> WorkerPool::Create(Options options) {
  if (!options.start_thread) options.start_thread = StartDetachedThread;
  if (options.max_threads == 0) options.max_threads = 1;
  return std::shared_ptr<WorkerPool>(new WorkerPool(std::move(options)));
}

WorkerPool::WorkerPool(Options options) : options_(std::move(options)) {}

// Must not run on one of the pool's own threads: that thread would wait for itself to be counted
// out.
WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  exited_.wait(lock, [&] { return threads_ == 0; });
}

bool WorkerPool::Post(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  // Queued items already have a claim on idle threads. With 2 idle and 2 queued, a third item
  // needs a new thread.
  if (idle_ > queue_.size()) {
    queue_.push_back(std::move(work));
    wake_.notify_one();
    return true;
  }
  if (threads_ < options_.max_threads) {
    // Counted before the start so that Run() finds the count right; undone
    // when the start fails.
    ++threads_;
    lock.unlock();
    bool started = options_.start_thread([this] { Run(); });
    lock.lock();
    if (!started) {
      --threads_;
      start_failed_ = true;
      exited_.notify_all();
    } else {
      start_failed_ = false;
    }
  }
  if (threads_ == 0) return false;
  queue_.push_back(std::move(work));
  wake_.notify_one();
  return true;
}

bool WorkerPool::Saturated() const {
  std::lock_guard lock(mutex_);
  return idle_ <= queue_.size() && (threads_ >= options_.max_threads || start_failed_);
}

void WorkerPool::AddTenant() { tenants_.fetch_add(1, std::memory_order_relaxed); }

void WorkerPool::RemoveTenant() { tenants_.fetch_sub(1, std::memory_order_relaxed); }

size_t WorkerPool::FairShare() const {
  size_t tenants = std::max<size_t>(1, tenants_.load(std::memory_order_relaxed));
  // 64 threads among 3 tenants give 21 each; among 100 the division gives 0, which is raised to 1.
  return std::max<size_t>(1, options_.max_threads / tenants);
}

size_t WorkerPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

size_t WorkerPool::busy() const {
  std::lock_guard lock(mutex_);
  return threads_ - std::min(idle_, threads_);
}

size_t WorkerPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!queue_.empty()) {
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      // Destroys the captures while unlocked, since their destructors may call back into the pool.
      work = nullptr;
      lock.lock();
      continue;
    }
    // Tested only once the queue is empty, so that stopping still finishes queued work.
    if (stopping_) break;
    ++idle_;
    bool woken = wake_.wait_for(lock, options_.idle_timeout, [&] { return !queue_.empty() || stopping_; });
    --idle_;
    // The lock is held from the timeout until the thread is counted out, so Post() cannot count on
    // a thread that is leaving.
    if (!woken) break;
  }
  --threads_;
  // Notify under the lock: the destructor may free the pool as soon as it sees zero.
  exited_.notify_all();
}

}  // namespace graphql
