#include "base/context.h"

#include <utility>

namespace base {

uint64_t CancelSource::OnCancel(Callback callback) {
  // Made outside the lock: when already cancelled it runs the callback here.
  auto subscription = std::make_unique<Subscription>(source_.get_token(), std::move(callback));
  std::lock_guard lock(mutex_);
  const uint64_t id = next_id_++;
  subscriptions_.emplace(id, std::move(subscription));
  return id;
}

void CancelSource::Unsubscribe(uint64_t id) {
  std::unique_ptr<Subscription> subscription;
  {
    std::lock_guard lock(mutex_);
    auto found = subscriptions_.find(id);
    if (found == subscriptions_.end()) return;
    subscription = std::move(found->second);
    subscriptions_.erase(found);
  }
  // Destroyed outside the lock: it waits for a run of the callback on another thread.
}

}  // namespace base
