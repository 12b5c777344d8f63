#include "graphql/execution/deferred.h"

namespace graphql::detail {
namespace {
thread_local RequestScope* current_scope = nullptr;
}  // namespace

RequestScope* CurrentScope() { return current_scope; }

ScopeGuard::ScopeGuard(RequestScope* scope) : previous_(current_scope) { current_scope = scope; }
ScopeGuard::~ScopeGuard() { current_scope = previous_; }

void WaitForSlot(const std::function<bool()>& ready, const std::function<void()>& block,
                 const std::function<std::shared_ptr<Dispatcher>()>& owner,
                 const std::function<void(std::function<void()>)>& on_ready) {
  RequestScope* scope = current_scope;
  if (scope != nullptr && scope->OnWorkerThread()) {
    // A blocking resolver: the executor dispatches once it sees that every
    // running resolver waits. It counts as running again from the moment its
    // slot is filled, not from when its thread gets to run, so the executor
    // does not take that gap for idleness and split the next batch.
    if (auto dispatcher = owner()) scope->RegisterDispatcher(dispatcher);
    scope->BeginWait();
    on_ready([scope] { scope->EndWait(); });
    block();
    return;
  }
  // The executor's own thread or no request at all: nobody else would dispatch,
  // so dispatch the owning loader here (repeatedly, for chained look-ups).
  while (!ready()) {
    std::shared_ptr<Dispatcher> dispatcher = owner();
    if (dispatcher == nullptr || dispatcher->Depth() == 0) {
      block();
      return;
    }
    dispatcher->Dispatch();
  }
}

}  // namespace graphql::detail
