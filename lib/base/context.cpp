/*
 * Registers callbacks and fires each at most once. Registration and cancellation share one mutex,
 * so a callback is either stored before the flag flips or run at once by its registrant.
 */
#include "base/context.h"

#include <vector>

namespace base {

void CancelSource::Cancel() {
  std::map<uint64_t, Callback> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    callbacks.swap(callbacks_);
  }
  // Runs unlocked, so a callback may itself call OnCancel or Unsubscribe without deadlock.
  for (auto& [id, callback] : callbacks) callback();
}

uint64_t CancelSource::OnCancel(Callback callback) {
  {
    std::lock_guard lock(mutex_);
    if (!cancelled_.load(std::memory_order_acquire)) {
      uint64_t id = next_id_++;
      callbacks_.emplace(id, std::move(callback));
      return id;
    }
  }
  callback();
  return 0;
}

void CancelSource::Unsubscribe(uint64_t id) {
  std::lock_guard lock(mutex_);
  callbacks_.erase(id);
}

}  // namespace base
