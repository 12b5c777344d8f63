// The threads that run blocking resolvers and some batch functions.
//
// One pool serves the whole process by default (WorkerPool::Shared(), at most
// kMaxWorkerThreads threads): concurrent requests share its threads, and when
// all are busy their work queues in posting order, so the number of threads
// never grows with the number of requests. A thread starts when work arrives
// and none is idle, as long as the bound allows; idle threads end after a
// while. A thread that cannot be started (the system refuses one) costs only
// concurrency: the work waits for a running thread, and when there is none at
// all Post refuses it and the caller runs the work itself.
//
// Requests share the threads fairly: while n requests use the pool, each may
// hold at most 1/n of its threads (FairShare), so one request cannot starve
// the others.
//
// The executor copes with a busy pool: it never waits for work of its request
// that is queued behind the bound before it dispatches loaders, and runs a
// batch itself when no thread is free, so requests that wait on each other's
// threads cannot deadlock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace graphql {

// Threads of the process-wide pool.
inline constexpr size_t kMaxWorkerThreads = 64;

class WorkerPool {
 public:
  // Starts a thread that calls run; false when the system refused one.
  using ThreadStarter = std::function<bool(std::function<void()> run)>;

  struct Options {
    size_t max_threads = kMaxWorkerThreads;
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(30);
    // Empty: detached std::threads. Tests put in one that fails.
    ThreadStarter start_thread = {};
  };

  // The pool of the whole process; it lives until the process ends.
  static std::shared_ptr<WorkerPool> Shared();
  static std::shared_ptr<WorkerPool> Create(Options options);

  // Finishes the queued work and waits for every thread to end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues work and makes sure a thread will run it. False (and work is not
  // taken) only when no thread exists and none can be started.
  bool Post(std::function<void()> work);
  // Whether work posted now would wait for other work to finish first.
  bool Saturated() const;

  // The requests that use the pool now (from their first work to their end)
  // share its threads: each may hold FairShare() of them at a time, at least one.
  void AddTenant();
  void RemoveTenant();
  size_t FairShare() const;

  size_t threads() const;
  // Threads running work and work waiting for a thread (for monitoring).
  size_t busy() const;
  size_t queued() const;
  size_t max_threads() const { return options_.max_threads; }

 private:
  explicit WorkerPool(Options options);
  void Run();

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable exited_;
  std::deque<std::function<void()>> queue_;
  size_t idle_ = 0;
  size_t threads_ = 0;
  // The last thread start failed: until a thread is free, posted work waits.
  bool start_failed_ = false;
  bool stopping_ = false;
  std::atomic<size_t> tenants_{0};
};

}  // namespace graphql
