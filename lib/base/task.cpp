/*
 * Runs background work on one process-wide thread pool, directly, after a delay or through serial
 * queues. Delayed work sits in the timer's time-ordered map until its thread posts it to the pool;
 * a serial queue keeps its own line and posts a Drain task that works through it. The pool and
 * each queue count running and finished tasks under their own mutex, and run the tasks without
 * holding it. The functions for an orderly end read those counts, and reach the queues through a
 * registry that each queue joins when made.
 */
#include "base/task.h"

#include <atomic>
#include <map>

namespace base {

ThreadPool::ThreadPool(size_t threads) {
  // Without a thread, posted work would never run and WaitIdle would not return.
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // All workers must see stopping_. Each leaves only once the queue is empty, so the joins wait
  // for queued work too.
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
  // Running tasks are counted but not interrupted: with 3 queued and 2 running at the deadline the
  // result is 5, and the 3 are removed.
  const size_t unfinished = queue_.size() + running_;
  queue_.clear();
  return unfinished;
}

size_t ThreadPool::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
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
      // Counted under the same lock that took the task out, so a waiter cannot see an empty queue
      // and no running work while this task is in hand.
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
      // A task that threw counts as finished too.
      ++finished_;
      if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
  }
}

namespace {

// At least 4 threads, even where hardware_concurrency() reports fewer or, as the standard allows,
// 0; a report of 16 gives 16.
ThreadPool& BackgroundPool() {
  // Never destroyed: tasks may still run while the process exits.
  static ThreadPool* pool = new ThreadPool(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

// Delayed work, by due time, and the one thread that hands it to the pool when
// it is due.
class Timer {
 public:
  Timer() { std::thread([this] { Run(); }).detach(); }

  void Add(std::chrono::steady_clock::time_point due, std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      pending_.emplace(due, std::move(work));
    }
    wake_.notify_one();
  }

  size_t DropAll() {
    std::lock_guard lock(mutex_);
    const size_t dropped = pending_.size();
    pending_.clear();
    return dropped;
  }

  size_t RunAllNow() {
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      // Taking the whole map in one step keeps the timer thread from posting any of these entries
      // a second time.
      due.swap(pending_);
    }
    for (auto& [when, work] : due) BackgroundPool().Post(std::move(work));
    return due.size();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      // A copy, because wait_until gives up the lock and DropAll or RunAllNow may remove the entry
      // meanwhile.
      const auto next = pending_.begin()->first;
      if (std::chrono::steady_clock::now() < next) {
        // Ends at the due time or when Add signals; the loop then reads the first entry again,
        // which may be a newer one due sooner.
        wake_.wait_until(lock, next);
        continue;
      }
      std::function<void()> work = std::move(pending_.begin()->second);
      pending_.erase(pending_.begin());
      // Add and DropAll need not wait while the pool takes the task.
      lock.unlock();
      BackgroundPool().Post(std::move(work));
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> pending_;
};

Timer& TheTimer() {
  static Timer* timer = new Timer();  // never destroyed, like the pool
  return *timer;
}

}  // namespace

void RunInBackground(std::function<void()> work) { BackgroundPool().Post(std::move(work)); }

void RunInBackgroundAfter(std::chrono::milliseconds delay, std::function<void()> work) {
  if (delay <= std::chrono::milliseconds(0)) return RunInBackground(std::move(work));
  TheTimer().Add(std::chrono::steady_clock::now() + delay, std::move(work));
}

void WaitBackgroundIdle() { BackgroundPool().WaitIdle(); }

size_t BackgroundThreads() { return BackgroundPool().size(); }

size_t BackgroundRunning() { return BackgroundPool().running(); }

size_t BackgroundQueued() { return BackgroundPool().queued(); }

size_t ThreadPool::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

size_t ThreadPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

size_t RunDelayedNowForTesting() { return TheTimer().RunAllNow(); }

namespace {

// Every serial queue, for DrainBackground.
struct QueueRegistry {
  std::mutex mutex;
  std::vector<SerialQueue*> queues;
};

QueueRegistry& Queues() {
  static QueueRegistry* registry = new QueueRegistry();
  return *registry;
}

}  // namespace

size_t DrainBackground(std::chrono::steady_clock::time_point deadline) {
  return DrainBackgroundCounted(deadline).dropped;
}

namespace {

// Every serial queue's finished tasks, and the pool tasks that ran them.
struct Finished {
  size_t queued = 0;
  size_t pool = 0;
};

// Counts the Drain calls that ended, so that DrainBackgroundCounted can take them out of the
// pool's count.
std::atomic<size_t> queue_runs_finished{0};

Finished CountFinished() {
  Finished counted;
  counted.pool = BackgroundPool().finished();
  std::lock_guard lock(Queues().mutex);
  for (SerialQueue* queue : Queues().queues) counted.queued += queue->finished();
  return counted;
}

}  // namespace

static size_t DrainBackgroundDropping(std::chrono::steady_clock::time_point deadline);

DrainCount DrainQueue(SerialQueue& queue, std::chrono::steady_clock::time_point deadline) {
  const size_t before = queue.finished();
  while (!queue.settled() && std::chrono::steady_clock::now() < deadline) {
    // RunOneHere returns false while a task runs elsewhere, and the wait is for that one. The
    // deadline is looked at between tasks, so a task begun here runs to its end even when the
    // deadline passes.
    if (!queue.RunOneHere()) queue.WaitForRunning(deadline);
  }
  DrainCount count;
  if (!queue.settled()) count.dropped = queue.DropWaiting() + (queue.running() ? 1 : 0);
  count.finished = queue.finished() - before;
  return count;
}

DrainCount DrainBackgroundCounted(std::chrono::steady_clock::time_point deadline) {
  const Finished before = CountFinished();
  const size_t runs_before = queue_runs_finished.load();
  DrainCount count;
  count.dropped = DrainBackgroundDropping(deadline);
  const Finished after = CountFinished();
  // With 5 queue tasks done in one run and 2 plain tasks, the pool finished 3; less the 1 run that
  // leaves 2, and 5 + 2 = 7. A run is counted inside its pool task, before the pool counts that
  // task, so runs can be ahead; std::min keeps the unsigned difference from wrapping.
  const size_t runs = queue_runs_finished.load() - runs_before;
  // A serial queue's run is one pool task holding many queued ones.
  count.finished = (after.queued - before.queued) + (after.pool - before.pool - std::min(runs, after.pool - before.pool));
  return count;
}

static size_t DrainBackgroundDropping(std::chrono::steady_clock::time_point deadline) {
  // Delayed work has not begun; an orderly end does not wait for its time.
  size_t dropped = TheTimer().DropAll();
  // Serial queues drain on pool threads, so an idle pool means empty queues.
  // Otherwise the pool's count holds each queue's drain task (running or
  // queued), and what waits behind it is dropped here.
  const size_t cut_off = BackgroundPool().Drain(deadline);
  if (cut_off == 0) return dropped;
  std::vector<SerialQueue*> queues;
  {
    std::lock_guard lock(Queues().mutex);
    queues = Queues().queues;
  }
  // For example, 1 delayed task, 2 plain tasks still queued and a Drain busy with a task while 4
  // wait behind it give 1 + 3 + 4 = 8.
  for (SerialQueue* queue : queues) dropped += queue->DropWaiting();
  return dropped + cut_off;
}

// A capacity of 0 becomes 1; otherwise HasRoom would never hold and Post would block for ever.
SerialQueue::SerialQueue(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {
  std::lock_guard lock(Queues().mutex);
  Queues().queues.push_back(this);
}

SerialQueue::~SerialQueue() {
  std::lock_guard lock(Queues().mutex);
  std::erase(Queues().queues, this);
}

size_t SerialQueue::DropWaiting() {
  size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    dropped = waiting_.size();
    waiting_.clear();
  }
  // Several places may come free at once, so all who wait for room are woken; elsewhere one freed
  // place wakes one.
  room_.notify_all();
  return dropped;
}

void SerialQueue::Post(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return HasRoom(); });
  Queue(std::move(work));
}

bool SerialQueue::TryPost(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (!HasRoom()) return false;
  Queue(std::move(work));
  return true;
}

bool SerialQueue::Reserve(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!room_.wait_until(lock, deadline, [this] { return HasRoom(); })) return false;
  ++reserved_;
  return true;
}

void SerialQueue::PostReserved(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  // The place moves from reserved_ to waiting_ under one lock, so the sum that HasRoom checks
  // stays the same: 2 waiting and 1 reserved become 3 and 0.
  --reserved_;
  Queue(std::move(work));
}

void SerialQueue::CancelReservation() {
  {
    std::lock_guard lock(mutex_);
    --reserved_;
  }
  room_.notify_one();
}

void SerialQueue::Queue(std::function<void()> work) {
  waiting_.push_back(std::move(work));
  peak_ = std::max(peak_, waiting_.size());
  // While draining_ is set no second Drain is posted, which keeps the queue to one pool thread.
  if (draining_) return;
  draining_ = true;
  // Posted with mutex_ held. The pool runs tasks outside its own mutex, so the two locks are not
  // taken in the opposite order.
  BackgroundPool().Post([this] { Drain(); });
}

size_t SerialQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

size_t SerialQueue::peak_waiting() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void SerialQueue::WaitIdle() {
  std::unique_lock lock(mutex_);
  // Drain clears draining_ only when nothing waits or runs, so this one flag covers both.
  idle_.wait(lock, [this] { return !draining_; });
}

bool SerialQueue::RunOneHere() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (running_ || waiting_.empty()) return false;
    work = std::move(waiting_.front());
    waiting_.pop_front();
    // Set in the same step as the removal, so a Drain on a pool thread waits instead of starting
    // the next task beside this one.
    running_ = true;
  }
  room_.notify_one();
  Run(work);
  return true;
}

void SerialQueue::WaitForRunning(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  ran_.wait_until(lock, deadline, [this] { return !running_; });
}

bool SerialQueue::settled() const {
  std::lock_guard lock(mutex_);
  return waiting_.empty() && !running_;
}

bool SerialQueue::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void SerialQueue::Run(std::function<void()>& work) {
  // Exceptions stop here so that running_ is still cleared below; left set, it would keep Drain
  // and RunOneHere from starting another task.
  try {
    work();
  } catch (...) {
    // Background work reports nowhere; see the header.
  }
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    ++finished_;
  }
  ran_.notify_all();
}

size_t SerialQueue::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void SerialQueue::Drain() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      // At an orderly end another thread may run a task of the queue.
      ran_.wait(lock, [this] { return !running_; });
      // The check and the clearing of draining_ share one lock: a task queued afterwards finds the
      // flag down and posts a new Drain.
      if (waiting_.empty()) {
        draining_ = false;
        queue_runs_finished.fetch_add(1);
        idle_.notify_all();
        return;
      }
      work = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = true;
    }
    // The place is free as soon as the task leaves waiting_, before it runs.
    room_.notify_one();
    Run(work);
  }
}

}  // namespace base
