#include "graphql/execution/deferred.h"

namespace graphql::detail {
namespace {
thread_local RequestScope* current_scope = nullptr;
}  // namespace

RequestScope* CurrentScope() { return current_scope; }

std::weak_ptr<RequestScope> CurrentHandle() {
  return current_scope != nullptr ? current_scope->Handle() : std::weak_ptr<RequestScope>();
}

ScopeGuard::ScopeGuard(RequestScope* scope) : previous_(current_scope) { current_scope = scope; }

ScopeGuard::ScopeGuard(const std::weak_ptr<RequestScope>& handle) : held_(handle.lock()), previous_(current_scope) {
  if (held_) current_scope = held_.get();
}

ScopeGuard::~ScopeGuard() { current_scope = previous_; }

bool WaitForSlot(const std::shared_ptr<SlotBase>& slot) {
  if (slot->ready()) return true;
  RequestScope* scope = current_scope;
  if (scope != nullptr && scope->MayWaitForDispatch()) {
    // A blocking resolver: the executor dispatches once nothing could still
    // add keys to the loader; it learns of the loader here in case the key
    // was queued elsewhere.
    if (auto dispatcher = slot->owner()) scope->LoaderUsed(dispatcher);
    return scope->Block(slot);
  }
  // The executor's own thread, a callback or no request at all: nobody else
  // would dispatch, so dispatch the owning loader here (repeatedly, for
  // chained look-ups).
  const base::Context ctx = scope != nullptr ? scope->context() : base::Context();
  while (!slot->ready()) {
    std::shared_ptr<Dispatcher> dispatcher = slot->owner();
    if (dispatcher == nullptr || dispatcher->Depth() == 0) break;
    dispatcher->Dispatch(ctx);
  }
  if (slot->ready()) return true;
  // Filled by someone else: a batch already running, another producer.
  if (scope == nullptr) {
    slot->BlockUntil(nullptr);
    return true;
  }
  return scope->Block(slot);
}

}  // namespace graphql::detail
