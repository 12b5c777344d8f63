#include "graphql/execution/deferred.h"

namespace graphql::detail {
namespace {
thread_local RequestScope* current_scope = nullptr;
}  // namespace

RequestScope* CurrentScope() { return current_scope; }

ScopeGuard::ScopeGuard(RequestScope* scope) : previous_(current_scope) { current_scope = scope; }
ScopeGuard::~ScopeGuard() { current_scope = previous_; }

void WaitForSlot(const std::function<bool()>& ready, const std::function<void()>& block,
                 const std::function<std::shared_ptr<Dispatcher>()>& owner) {
  RequestScope* scope = current_scope;
  if (scope != nullptr && scope->OnWorkerThread()) {
    // A blocking resolver: the executor dispatches once it sees that every
    // running resolver waits.
    if (auto dispatcher = owner()) scope->RegisterDispatcher(dispatcher);
    scope->BeginWait();
    block();
    scope->EndWait();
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
