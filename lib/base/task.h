// Thread pools for blocking work and fire-and-forget background tasks.
//
// Background tasks (change records, session refreshes, derivations) never reach
// the request that started them: the runner logs nothing and swallows every
// exception, so a failure there cannot crash the process or delay an answer.
//
// Background work comes in three forms, all on one process-wide pool:
//   RunInBackground       one task, started as soon as a thread is free;
//   RunInBackgroundAfter  one task, started once its delay has passed; while it
//                         waits it is an entry of the timer, not a thread;
//   SerialQueue           a line of tasks run one at a time in order, which
//                         holds at most one pool thread however many wait, and
//                         bounds how many may wait.
// So no kind of work can take every thread of the pool, and a burst of one
// kind cannot queue up without bound in front of the others.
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
  // Work running and work waiting for a thread, right now (for monitoring).
  size_t running() const;
  size_t queued() const;
  // Tasks that ran to their end so far.
  size_t finished() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  size_t finished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Starts work as a fire-and-forget task on the process-wide background pool.
void RunInBackground(std::function<void()> work);
// Starts work on the background pool once delay has passed; returns at once.
// Until then the work is held by the process's one timer thread. A delay of 0
// or less is RunInBackground.
void RunInBackgroundAfter(std::chrono::milliseconds delay, std::function<void()> work);
// For tests and orderly tools: waits until every background task has finished.
// Work whose delay has not passed yet is not waited for.
void WaitBackgroundIdle();
// The number of threads of the background pool.
size_t BackgroundThreads();
// Background tasks running and waiting for a thread (for monitoring).
size_t BackgroundRunning();
size_t BackgroundQueued();
// For tests: starts every delayed task now, as if its delay had passed, and
// returns how many there were.
size_t RunDelayedNowForTesting();

// Tasks run one after another, in the order posted, on the background pool.
// At most capacity tasks wait; a task that runs no longer counts.
// Make one with new and never destroy it: its tasks may run while the process
// exits.
class SerialQueue {
 public:
  explicit SerialQueue(size_t capacity);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues work; while capacity tasks wait, blocks until one has started.
  // Never call it from a task of the same queue.
  void Post(std::function<void()> work);
  // Queues work unless capacity tasks wait; false when nothing was queued.
  bool TryPost(std::function<void()> work);

  // Room for one task whose work is known only later (a change record, known
  // once its write succeeded): waits until deadline for room; false when none
  // came. A place taken counts against capacity as a waiting task does, until
  // PostReserved fills it (which never blocks) or CancelReservation gives it
  // back; each place taken must meet exactly one of the two.
  bool Reserve(std::chrono::steady_clock::time_point deadline);
  void PostReserved(std::function<void()> work);
  void CancelReservation();

  size_t capacity() const { return capacity_; }
  // Tasks waiting now, and the most that ever waited at once; tasks that ran
  // to their end so far.
  size_t waiting() const;
  size_t finished() const;
  size_t peak_waiting() const;
  // Blocks until no task waits or runs.
  void WaitIdle();

  // For an orderly end (DrainQueue), when the pool may be too busy to run the
  // queue: runs the next waiting task on the calling thread, unless a task of
  // the queue runs elsewhere or none waits (false). Tasks still run one at a
  // time, in order.
  bool RunOneHere();
  // Waits until deadline for the task running elsewhere to end.
  void WaitForRunning(std::chrono::steady_clock::time_point deadline);
  // No task waits or runs.
  bool settled() const;
  bool running() const;
  // Drops every task that waits (not the one running); returns how many.
  size_t DropWaiting();

 private:
  void Queue(std::function<void()> work);  // under mutex_
  void Run(std::function<void()>& work);   // one task, then running_ ends
  bool HasRoom() const { return waiting_.size() + reserved_ < capacity_; }  // under mutex_
  void Drain();

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> waiting_;
  std::condition_variable ran_;
  bool running_ = false;  // a task of the queue runs, on whatever thread
  size_t reserved_ = 0;  // places taken and not yet filled
  size_t finished_ = 0;
  size_t peak_ = 0;
  bool draining_ = false;
};

// For the process's orderly end: drops the delayed tasks, then waits until
// deadline for the background work to finish, serial queues included; what
// is still waiting then is dropped. Returns the tasks dropped or cut off.
size_t DrainBackground(std::chrono::steady_clock::time_point deadline);

// What DrainBackgroundCounted did: the tasks that finished while it waited,
// and those dropped or cut off (delayed tasks included).
struct DrainCount {
  size_t finished = 0;
  size_t dropped = 0;
};
DrainCount DrainBackgroundCounted(std::chrono::steady_clock::time_point deadline);

// For an orderly end of one serial queue before the rest: runs everything
// waiting in it up to deadline, on the calling thread when no pool thread
// does, then drops what still waits. The tasks are counted as DrainCount
// says; one still running at the deadline counts as dropped.
DrainCount DrainQueue(SerialQueue& queue, std::chrono::steady_clock::time_point deadline);

}  // namespace base
