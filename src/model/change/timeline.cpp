/*
 * Keeps recent changes in memory and lets readers block until a newer one is pushed. Get tries the
 * cache, waits if the ID lies beyond currentID_, and falls back to the find function for IDs the
 * cache does not hold. One mutex guards the cache, currentID_ and notify_, the signal that current
 * waiters share.
 */
#include "model/change/timeline.h"

#include <algorithm>

#include "mongo/error.h"

namespace taldex::change {

Timeline::Timeline(FindFunc find) : find_(std::move(find)) {}

void Timeline::push(Change change) {
  std::lock_guard lock(mutex_);
  const int64_t id = change.ID;
  cache_.push_back(std::move(change));
  if (cache_.size() > kCacheLimit) cache_.erase(cache_.begin(), cache_.begin() + kTrimCount);
  // Only ever raised, so pushing a lower ID does not move the newest ID back.
  if (id > currentID_) currentID_ = id;
  if (notify_) {
    // Waiters hold their own reference to the signal, so it can be dropped here; the next waiter
    // creates a fresh, unfired one.
    notify_->fired = true;
    notify_.reset();
    wake_.notify_all();
  }
}

// With currentID_ at 7, get(8, false) asks the caller to wait, while get(8, true) searches for it
// regardless. The lookup runs after the lock is released, so a slow one does not hold up push.
base::Result<Change> Timeline::get(int64_t id, bool force) {
  if (id < 0) return base::Fail(ErrInvalidID);
  {
    std::lock_guard lock(mutex_);
    if (!force && id > currentID_) return base::Fail(ErrWaitingRequired);
    auto cached = std::find_if(cache_.begin(), cache_.end(), [id](const Change& c) { return c.ID == id; });
    if (cached != cache_.end()) return *cached;
  }
  return find_(id);
}

base::Status Timeline::wait(const base::Context& ctx, int64_t id) {
  // Set by the context's cancellation, under the timeline's lock.
  auto cancelled = std::make_shared<bool>(false);
  const auto& source = ctx.cancel_source();
  uint64_t subscription = 0;
  if (source) {
    // Registered before the lock is taken: a context that is already
    // cancelled runs the callback at once, on this thread.
    subscription = source->OnCancel([this, cancelled] {
      std::lock_guard lock(mutex_);
      *cancelled = true;
      wake_.notify_all();
    });
  }

  bool ended_by_context = false;
  {
    std::unique_lock lock(mutex_);
    // Tested again under the lock: a push made since get() returned would otherwise be missed, and
    // the reader would sleep until the following one.
    if (currentID_ < id) {
      if (!notify_) notify_ = std::make_shared<Signal>();
      std::shared_ptr<Signal> signal = notify_;
      // The next push ends the wait whatever ID it carries. A cancelled context wakes every
      // waiter, but the others find their predicate false and sleep on.
      wake_.wait(lock, [&] { return signal->fired || *cancelled; });
      // When a push and a cancellation both happened, the push wins and the wait succeeds.
      ended_by_context = !signal->fired;
    }
  }

  // The callback captures this, so it must not stay registered after the call.
  if (source) source->Unsubscribe(subscription);
  if (ended_by_context) return ctx.Err();
  return base::Ok();
}

base::Result<Change> Timeline::Get(const base::Context& ctx, int64_t id) {
  auto found = get(id, false);
  if (!found && found.error().Is(ErrWaitingRequired)) {
    auto waited = wait(ctx, id);
    if (!waited) return base::Fail(waited.error());
    found = get(id, true);
  }
  if (!found && found.error().Is(mongo::kNotFound)) return base::Fail(ErrExpired);
  return found;
}

int64_t Timeline::currentID() const {
  std::lock_guard lock(mutex_);
  return currentID_;
}

std::vector<int64_t> Timeline::CachedIDs() const {
  std::lock_guard lock(mutex_);
  std::vector<int64_t> ids;
  ids.reserve(cache_.size());
  for (const Change& change : cache_) ids.push_back(change.ID);
  return ids;
}

bool Timeline::waiting() const {
  std::lock_guard lock(mutex_);
  return notify_ != nullptr;
}

// Leaves notify_ alone, so a blocked reader keeps waiting for the next push.
void Timeline::ResetForTesting() {
  std::lock_guard lock(mutex_);
  cache_.clear();
  currentID_ = 0;
}

Timeline& PackageTimeline() {
  // Never destroyed: the logger thread may still read it while the process exits.
  static Timeline* timeline = new Timeline();
  return *timeline;
}

}  // namespace taldex::change
