#include "graphql/execution/scheduler.h"

#include <algorithm>

namespace graphql::detail {

// The request as the code of one blocking call sees it: keys it queues feed
// its field, and on a worker its waits count as waiting.
class Scheduler::CallScope final : public RequestScope {
 public:
  CallScope(Scheduler& scheduler, Source source, bool on_worker)
      : scheduler_(scheduler), source_(source), on_worker_(on_worker) {}

  void LoaderUsed(const std::shared_ptr<Dispatcher>& dispatcher) override {
    scheduler_.UseLoader(dispatcher, source_.field, source_.level);
  }
  bool Block(const std::shared_ptr<SlotBase>& slot) override {
    return on_worker_ ? scheduler_.BlockCounted(slot, source_) : scheduler_.BlockUncounted(slot);
  }
  bool MayWaitForDispatch() const override { return on_worker_; }
  base::Context context() const override { return scheduler_.context(); }
  std::weak_ptr<RequestScope> Handle() override { return scheduler_.weak_from_this(); }

 private:
  Scheduler& scheduler_;
  Source source_;
  bool on_worker_;
};

Scheduler::Scheduler(base::Context ctx, WorkerPool& pool, size_t max_in_flight, bool inline_lone)
    : pool_(pool), inline_lone_(inline_lone), ctx_(std::move(ctx)), permits_(std::max<size_t>(1, max_in_flight)) {}

Scheduler::~Scheduler() = default;

base::Context Scheduler::context() const {
  std::lock_guard lock(mutex_);
  return ctx_;
}

bool Scheduler::Start() {
  executor_thread_ = std::this_thread::get_id();
  base::Context ctx = context();
  if (const auto& source = ctx.cancel_source()) {
    std::weak_ptr<Scheduler> weak = weak_from_this();
    cancel_id_ = source->OnCancel([weak] {
      if (auto self = weak.lock()) self->Cancel();
    });
  }
  return !cancelled();
}

void Scheduler::Cancel() {
  std::vector<std::shared_ptr<SlotBase>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_ || closed_) return;
    cancelled_ = true;
    cancelled_flag_.store(true, std::memory_order_release);
    for (const auto& [id, slot] : waiters_)
      if (auto locked = slot.lock()) waiting.push_back(std::move(locked));
    ++changes_;
    wake_.notify_all();
  }
  for (const auto& slot : waiting) slot->Wake();
}

void Scheduler::StartBlocking(Source source, Call call) {
  std::optional<Pending> launch_held;
  {
    std::lock_guard lock(mutex_);
    if (permits_ == 0) {
      waiting_for_permit_.push_back(Pending{source, std::move(call)});
      return;
    }
    --permits_;
    if (inline_lone_ && !held_ && calls_ == 0) {
      held_.emplace(Pending{source, std::move(call)});
      return;
    }
    if (held_) {
      launch_held = std::move(held_);
      held_.reset();
    }
  }
  if (launch_held) Launch(std::move(*launch_held));
  Launch(Pending{source, std::move(call)});
}

void Scheduler::Enqueue(Pending pending) {
  ++activity_[pending.source].starting;
  ++calls_;
  launched_.push_back(std::move(pending));
}

void Scheduler::BecomeTenant() {
  if (tenant_) return;
  tenant_ = true;
  pool_.AddTenant();
}

void Scheduler::PostRunners() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      // Each runner that has not begun takes one of the launched calls.
      if (launched_.size() <= queued_runners_ || runners_ >= pool_.FairShare()) return;
      BecomeTenant();
      ++runners_;
      ++queued_runners_;
    }
    bool posted = pool_.Post([self = shared_from_this()] { self->RunLaunched(true); });
    if (!posted) {
      std::lock_guard lock(mutex_);
      --runners_;
      --queued_runners_;
      ++refused_;
      ++changes_;
      wake_.notify_all();
      return;
    }
  }
}

void Scheduler::Launch(Pending pending) {
  {
    std::lock_guard lock(mutex_);
    Enqueue(std::move(pending));
  }
  PostRunners();
}

void Scheduler::RunLaunched(bool on_worker) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    if (on_worker) {
      --queued_runners_;
    } else {
      --refused_;
    }
    // Empty when a cancellation has dropped the launched calls.
    if (launched_.empty()) {
      if (on_worker) --runners_;
      return;
    }
    pending = std::move(launched_.front());
    launched_.pop_front();
    Activity& activity = activity_[pending.source];
    --activity.starting;
    ++activity.running;
  }
  std::function<void()> completion;
  {
    CallScope scope(*this, pending.source, on_worker);
    ScopeGuard guard(&scope);
    completion = pending.call();
  }
  // What the call holds (the parent object among others) goes before the
  // request may end.
  pending.call = nullptr;
  Finished(pending.source, std::move(completion), on_worker);
}

void Scheduler::Finished(Source source, std::function<void()> completion, bool runner) {
  {
    std::lock_guard lock(mutex_);
    if (runner) --runners_;
    --activity_[source].running;
    --calls_;
    if (!closed_) ready_.push_back(std::move(completion));
    // The permit passes to the next call in order; counted before the lock
    // goes, so that nobody sees the request without calls in between.
    if (!cancelled_ && !waiting_for_permit_.empty()) {
      Enqueue(std::move(waiting_for_permit_.front()));
      waiting_for_permit_.pop_front();
    } else {
      ++permits_;
    }
    ++changes_;
    wake_.notify_all();
  }
  // The next call, or one that waited for this request's share of the pool.
  PostRunners();
}

void Scheduler::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      ready_.push_back(std::move(task));
      ++changes_;
      wake_.notify_all();
      return;
    }
  }
  // The request is over: the task goes, outside the lock.
}

void Scheduler::LoaderUsed(const std::shared_ptr<Dispatcher>& dispatcher) {
  // On the executor thread the level of the fields being resolved is known;
  // callbacks on other threads may queue keys for any level.
  UseLoader(dispatcher, nullptr, std::this_thread::get_id() == executor_thread_ ? level_here_ : kAnywhere);
}

void Scheduler::UseLoader(const std::shared_ptr<Dispatcher>& dispatcher, const void* field, uint32_t level) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (known_loaders_.insert(dispatcher.get()).second) loaders_.push_back(dispatcher);
  Feeding& feeding = feeding_[dispatcher.get()];
  if (field != nullptr) feeding.fields.insert(field);
  if (level == kAnywhere) {
    feeding.anywhere = true;
  } else {
    feeding.level = std::min(feeding.level, level);
  }
  ++changes_;
  wake_.notify_all();
}

bool Scheduler::MayFeed(const Source& source, const Feeding& feeding) {
  if (feeding.fields.contains(source.field)) return true;
  if (feeding.anywhere) return source.reach > 0;
  return feeding.level != kAnywhere && source.level < feeding.level &&
         static_cast<uint64_t>(source.level) + source.reach >= feeding.level;
}

uint64_t Scheduler::AddWaiter(const std::shared_ptr<SlotBase>& slot) {
  uint64_t id = next_waiter_++;
  waiters_.emplace(id, slot);
  return id;
}

void Scheduler::RemoveWaiter(uint64_t id) {
  std::lock_guard lock(mutex_);
  waiters_.erase(id);
}

bool Scheduler::BlockCounted(const std::shared_ptr<SlotBase>& slot, Source source) {
  uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    id = AddWaiter(slot);
    --activity_[source].running;
    ++changes_;
    wake_.notify_all();
  }
  // Running again from the moment the slot is filled, not from when this
  // thread gets to run, so the executor does not take that gap for idleness.
  auto resumed = std::make_shared<std::atomic<bool>>(false);
  auto resume = [weak = weak_from_this(), source, resumed] {
    if (resumed->exchange(true)) return;
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      ++self->activity_[source].running;
    }
  };
  slot->OnReady(resume);
  slot->BlockUntil([this] { return cancelled(); });
  resume();  // cancelled before the value came
  RemoveWaiter(id);
  return slot->ready();
}

bool Scheduler::BlockUncounted(const std::shared_ptr<SlotBase>& slot) {
  uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    id = AddWaiter(slot);
  }
  slot->BlockUntil([this] { return cancelled(); });
  RemoveWaiter(id);
  return slot->ready();
}

bool Scheduler::RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      while (ready_.empty() && !cancelled_) {
        uint64_t seen = changes_;
        lock.unlock();
        bool advanced = Advance();
        lock.lock();
        if (advanced || changes_ != seen || !ready_.empty() || cancelled_) continue;
        wake_.wait(lock);
      }
      if (cancelled_) return false;
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    task();
  }
  return true;
}

bool Scheduler::Advance() {
  {
    std::unique_lock lock(mutex_);
    if (refused_ > 0) {
      lock.unlock();
      RunLaunched(false);
      return true;
    }
  }
  if (held_) {
    Pending pending = std::move(*held_);
    held_.reset();
    if (!NothingElseRuns()) {
      Launch(std::move(pending));
      return true;
    }
    // Alone: no thread hand-off for it.
    {
      std::lock_guard lock(mutex_);
      ++calls_;
      ++activity_[pending.source].running;
    }
    std::function<void()> completion;
    {
      CallScope scope(*this, pending.source, false);
      ScopeGuard guard(&scope);
      completion = pending.call();
    }
    pending.call = nullptr;
    Finished(pending.source, std::move(completion), false);
    return true;
  }
  std::shared_ptr<Dispatcher> queued;
  {
    std::lock_guard lock(mutex_);
    queued = TakeQueuedBatch();
  }
  if (queued) {
    // Nothing else to do here, and no thread has begun it: no waiting for one.
    RunHere(queued);
    return true;
  }
  std::vector<std::shared_ptr<Dispatcher>> due = DueLoaders();
  if (due.empty()) return false;
  Dispatch(std::move(due));
  return true;
}

bool Scheduler::NothingElseRuns() {
  std::lock_guard lock(mutex_);
  if (calls_ > 0 || batches_ > 0 || !ready_.empty()) return false;
  return std::none_of(loaders_.begin(), loaders_.end(), [](const auto& loader) { return loader->Depth() > 0; });
}

std::vector<std::shared_ptr<Dispatcher>> Scheduler::DueLoaders() {
  std::vector<std::shared_ptr<Dispatcher>> due;
  std::lock_guard lock(mutex_);
  // A running batch may still add keys anywhere (its values complete fields).
  if (batches_ > 0) return due;
  // Calls queued behind a full pool, or behind the request's share of it, may
  // wait for threads that waiters of this request hold: they must not hold
  // the batches back.
  bool saturated = pool_.Saturated() || runners_ >= pool_.FairShare();
  for (const auto& loader : loaders_) {
    Feeding& feeding = feeding_[loader.get()];
    if (loader->Depth() == 0) {
      // Dispatched elsewhere (a waiter did it): what was queued is gone.
      feeding.level = kAnywhere;
      feeding.anywhere = false;
      continue;
    }
    bool fed = false;
    for (const auto& [source, activity] : activity_) {
      if ((activity.running > 0 || (!saturated && activity.starting > 0)) && MayFeed(source, feeding)) {
        fed = true;
        break;
      }
    }
    if (fed) continue;
    feeding.level = kAnywhere;
    feeding.anywhere = false;
    due.push_back(loader);
  }
  return due;
}

void Scheduler::Dispatch(std::vector<std::shared_ptr<Dispatcher>> due) {
  // All but one on workers, at the same time; the last one here. A batch
  // that would wait for a thread runs here too.
  std::vector<std::shared_ptr<Dispatcher>> here;
  for (size_t i = 0; i + 1 < due.size(); ++i) {
    if (pool_.Saturated()) {
      here.push_back(std::move(due[i]));
      continue;
    }
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard lock(mutex_);
      BecomeTenant();
      ++batches_;
      queued_batches_.push_back(QueuedBatch{due[i], claimed});
    }
    bool posted = pool_.Post([self = shared_from_this(), loader = due[i], claimed]() mutable {
      if (claimed->exchange(true)) return;  // taken back, or dropped
      {
        ScopeGuard guard(self.get());
        base::Context ctx = self->context();
        loader->Dispatch(ctx);
      }
      loader.reset();
      self->BatchDone();
    });
    if (!posted) {
      claimed->store(true);
      {
        std::lock_guard lock(mutex_);
        --batches_;
      }
      here.push_back(std::move(due[i]));
    }
  }
  here.push_back(std::move(due.back()));
  for (const auto& loader : here) RunHere(loader);
}

// What the batch's callbacks queue here may be for any level.
void Scheduler::RunHere(const std::shared_ptr<Dispatcher>& loader) {
  uint32_t level = SetLevel(kAnywhere);
  loader->Dispatch(context());
  SetLevel(level);
}

std::shared_ptr<Dispatcher> Scheduler::TakeQueuedBatch() {
  std::shared_ptr<Dispatcher> taken;
  while (!queued_batches_.empty() && !taken) {
    QueuedBatch batch = std::move(queued_batches_.back());
    queued_batches_.pop_back();
    if (batch.claimed->exchange(true)) continue;  // a worker has begun it
    --batches_;
    taken = std::move(batch.loader);
  }
  return taken;
}

void Scheduler::BatchDone() {
  std::lock_guard lock(mutex_);
  --batches_;
  ++changes_;
  wake_.notify_all();
}

void Scheduler::Finish() {
  // Destroyed here, outside the lock: the application's objects among them.
  std::deque<Pending> dropped;
  std::deque<std::function<void()>> left;
  std::vector<std::shared_ptr<Dispatcher>> loaders;
  std::vector<std::shared_ptr<Dispatcher>> untaken;
  if (held_) {
    dropped.push_back(std::move(*held_));
    held_.reset();
  }
  std::unique_lock lock(mutex_);
  if (cancelled_) {
    // Batches that no thread has begun never run; their keys fail below.
    while (auto batch = TakeQueuedBatch()) untaken.push_back(std::move(batch));
    for (Pending& pending : waiting_for_permit_) dropped.push_back(std::move(pending));
    waiting_for_permit_.clear();
    for (Pending& pending : launched_) {
      --activity_[pending.source].starting;
      --calls_;
      dropped.push_back(std::move(pending));
    }
    launched_.clear();
    refused_ = 0;
    // Calls still running may queue keys while they end: fail those too.
    while (true) {
      std::vector<std::shared_ptr<Dispatcher>> pending = loaders_;
      lock.unlock();
      for (const auto& loader : pending) loader->Cancel(base::Error(base::kContextCanceled));
      lock.lock();
      wake_.wait(lock, [&] { return calls_ == 0 && batches_ == 0; });
      if (std::none_of(loaders_.begin(), loaders_.end(), [](const auto& loader) { return loader->Depth() > 0; })) break;
    }
  } else {
    // A batch still waiting for a thread runs here instead.
    while (auto batch = TakeQueuedBatch()) {
      lock.unlock();
      RunHere(batch);
      lock.lock();
    }
    wake_.wait(lock, [&] { return calls_ == 0 && batches_ == 0; });
  }
  closed_ = true;
  left.swap(ready_);
  loaders.swap(loaders_);
  known_loaders_.clear();
  feeding_.clear();
  waiters_.clear();
  queued_batches_.clear();
  base::Context ctx = std::move(ctx_);
  ctx_ = base::Context();
  bool tenant = std::exchange(tenant_, false);
  lock.unlock();
  if (tenant) pool_.RemoveTenant();
  if (const auto& source = ctx.cancel_source()) source->Unsubscribe(cancel_id_);
}

}  // namespace graphql::detail
