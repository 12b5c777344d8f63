// The scheduling of one request: what runs where and when, apart from what a
// field's value is (execute.cpp completes values; this file only runs work).
//
//   - Continuations run on the executor thread (the one that called Execute),
//     in the order they were posted, from any thread.
//   - Blocking calls run on the worker pool, at most max_in_flight of the
//     request at a time; the rest wait for a permit in order. Of the pool's
//     threads the request holds at most its fair share (WorkerPool::FairShare)
//     at a time; its other calls wait for one of those. A call the pool
//     cannot take runs on the executor thread instead, and so does, when
//     asked for, a call that is alone (nothing else runs, no loader has keys).
//   - Batch loaders the request's code used are dispatched once nothing that
//     could still add keys to them at the level of their queued keys runs: no
//     continuation is queued, no batch is running, and no blocking call is
//     running of a field that has fed the loader before, or of a field above
//     that level whose sub-selection reaches down to it. A blocking field
//     whose answer cannot reach that level (a leaf, a remote check) holds no
//     batch back. With several loaders due, all but one run on workers; when
//     the pool has no free thread, or the executor runs out of work while a
//     batch still waits for a thread, the executor thread runs it. A new
//     key, queued on any thread, wakes the executor.
//   - Cancellation (the request's context) stops the continuations, fails
//     the queued keys of the request's loaders and its waiting resolvers, and
//     Finish() waits until no blocking call or batch of the request runs
//     (those still waiting for a thread never start).
//
// Lock order: the scheduler's mutex before a loader's or the pool's; none of
// those calls back into the scheduler while holding its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/context.h"
#include "graphql/execution/deferred.h"
#include "graphql/execution/worker_pool.h"

namespace graphql::detail {

class Scheduler final : public RequestScope, public std::enable_shared_from_this<Scheduler> {
 public:
  // Where a blocking call stands: its schema field (any stable address; the
  // calls of one field use the same loaders), its level (0: a root field)
  // and how many levels its sub-selection reaches below it.
  struct Source {
    const void* field = nullptr;
    uint32_t level = 0;
    uint32_t reach = 0;
    bool operator==(const Source&) const = default;
  };
  // The level of keys whose field is not known: they may be anywhere.
  static constexpr uint32_t kAnywhere = UINT32_MAX;
  // Runs the resolver (on a worker, or inline) and returns the continuation
  // that completes its field on the executor thread.
  using Call = std::function<std::function<void()>()>;

  // inline_lone: a blocking call that stays alone runs on the executor thread.
  Scheduler(base::Context ctx, WorkerPool& pool, size_t max_in_flight, bool inline_lone);
  ~Scheduler() override;

  // Executor thread: listens to the context's cancellation. False when the
  // request is cancelled already.
  bool Start();
  // Executor thread: the level of the fields whose inline resolvers run now
  // (kAnywhere: not known); returns the previous one.
  uint32_t SetLevel(uint32_t level) { return std::exchange(level_here_, level); }
  // Executor thread: a blocking call of source's field.
  void StartBlocking(Source source, Call call);
  // Executor thread: runs continuations, blocking calls and batches until
  // done() holds; false when the request was cancelled.
  bool RunUntil(const std::function<bool()>& done);
  // Executor thread, at the end: after a cancellation, fails what is pending
  // and waits for running calls and batches; then lets go of the loaders, the
  // continuations left and the context, so that nothing of the request runs
  // or is destroyed elsewhere later.
  void Finish();
  bool cancelled() const { return cancelled_flag_.load(std::memory_order_acquire); }
  // Any thread: stops the request as a cancellation of its context does, for
  // the engine's own reasons (an answer past its bound, a failure).
  void Abort() { Cancel(); }

  // Any thread: a continuation for the executor thread; dropped once the
  // request is over.
  void Post(std::function<void()> task);

  // RequestScope, as the executor thread and callbacks see the request.
  void LoaderUsed(const std::shared_ptr<Dispatcher>& dispatcher) override;
  bool Block(const std::shared_ptr<SlotBase>& slot) override { return BlockUncounted(slot); }
  bool MayWaitForDispatch() const override { return false; }
  base::Context context() const override;
  std::weak_ptr<RequestScope> Handle() override { return weak_from_this(); }

 private:
  class CallScope;
  struct Pending {
    Source source;
    Call call;
  };
  struct SourceHash {
    size_t operator()(const Source& source) const {
      return std::hash<const void*>()(source.field) ^ (static_cast<size_t>(source.level) << 1);
    }
  };
  // What is known of the keys queued on one loader.
  struct Feeding {
    // The fields whose blocking calls have queued keys on it (ever).
    std::unordered_set<const void*> fields;
    // The lowest level of the keys queued since its last batch, or kAnywhere.
    uint32_t level = kAnywhere;
    // Keys of unknown place (queued by callbacks on other threads).
    bool anywhere = false;
  };
  // Blocking calls of one field: posted to the pool and not begun, or running
  // (not waiting on a slot).
  struct Activity {
    size_t starting = 0;
    size_t running = 0;
  };

  void Cancel();
  void UseLoader(const std::shared_ptr<Dispatcher>& dispatcher, const void* field, uint32_t level);
  // Whether a blocking call may still add keys to a loader fed so.
  static bool MayFeed(const Source& source, const Feeding& feeding);
  // A blocking call waits on slot; it counts as running again from the moment
  // the slot is filled.
  bool BlockCounted(const std::shared_ptr<SlotBase>& slot, Source source);
  bool BlockUncounted(const std::shared_ptr<SlotBase>& slot);
  uint64_t AddWaiter(const std::shared_ptr<SlotBase>& slot);
  void RemoveWaiter(uint64_t id);

  // Executor thread, nothing queued: starts the held call or runs it here,
  // and dispatches due loaders. False when nothing could be done.
  bool Advance();
  bool NothingElseRuns();
  std::vector<std::shared_ptr<Dispatcher>> DueLoaders();
  void Dispatch(std::vector<std::shared_ptr<Dispatcher>> due);
  void BatchDone();
  // A batch posted to the pool that no thread has begun, taken back for the
  // executor thread (mutex_ held); null when there is none.
  std::shared_ptr<Dispatcher> TakeQueuedBatch();
  void RunHere(const std::shared_ptr<Dispatcher>& loader);
  // Hands a call to the pool (mutex_ not held): Enqueue counts it (under
  // mutex_), PostRunners asks the pool for threads to run the launched calls,
  // within the request's share of them.
  void Launch(Pending pending);
  void Enqueue(Pending pending);
  void PostRunners();
  void BecomeTenant();  // mutex_ held
  // Runs the next launched call (on a worker, or here when the pool refused it).
  void RunLaunched(bool on_worker);
  // runner: the call ran on a runner posted to the pool.
  void Finished(Source source, std::function<void()> completion, bool runner);

  WorkerPool& pool_;
  const bool inline_lone_;
  std::thread::id executor_thread_;
  uint32_t level_here_ = kAnywhere;  // executor thread only
  uint64_t cancel_id_ = 0;
  std::atomic<bool> cancelled_flag_{false};
  // With inline_lone_, the first blocking call since the executor last ran
  // out of work: held back in case it stays alone. Executor thread only.
  std::optional<Pending> held_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // The request's context; the background context once the request is over,
  // so that what it holds goes with the request, on the executor thread.
  base::Context ctx_;
  std::deque<std::function<void()>> ready_;
  std::deque<Pending> waiting_for_permit_;
  std::deque<Pending> launched_;
  // Launched calls the pool refused: the executor runs them.
  size_t refused_ = 0;
  size_t permits_;
  size_t calls_ = 0;    // launched calls not yet finished
  size_t batches_ = 0;  // batches posted to workers, begun or not
  // Posted batches; `claimed` is set by whoever runs one (a worker or the
  // executor), or by Finish() for one that must not run.
  struct QueuedBatch {
    std::shared_ptr<Dispatcher> loader;
    std::shared_ptr<std::atomic<bool>> claimed;
  };
  std::vector<QueuedBatch> queued_batches_;
  size_t runners_ = 0;         // runners of calls posted to the pool, not ended
  size_t queued_runners_ = 0;  // of them, not yet begun
  bool tenant_ = false;        // counted among the pool's tenants
  std::unordered_map<Source, Activity, SourceHash> activity_;
  // Held for the request: a loader that handed out slots must live until it
  // dispatched them.
  std::vector<std::shared_ptr<Dispatcher>> loaders_;
  std::unordered_set<const Dispatcher*> known_loaders_;
  std::unordered_map<const Dispatcher*, Feeding> feeding_;
  std::map<uint64_t, std::weak_ptr<SlotBase>> waiters_;
  uint64_t next_waiter_ = 1;
  // Counts every change the executor may have to act on, so that it never
  // sleeps through one that happened while it looked for work.
  uint64_t changes_ = 0;
  bool cancelled_ = false;
  bool closed_ = false;
};

}  // namespace graphql::detail
