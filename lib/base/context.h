// Request-scoped values and cancellation, passed explicitly (never a global).
//
// A Context is an immutable, cheap-to-copy chain of values keyed by the address
// of a ContextKey, plus an optional cancellation source. The request context
// carries the session, the batch loader and the request's cancellation: a client
// that goes away cancels it, and waits bound to it end early.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>

#include "base/result.h"

namespace base {

inline constexpr ErrorKind kContextCanceled{"context canceled"};

// Declare one per value kind at namespace scope: `const base::ContextKey<Session> kSessionKey{"session context key"};`
struct ContextKeyBase {
  const char* name;
};
template <class T>
struct ContextKey : ContextKeyBase {};

// A one-shot cancellation signal shared by every Context derived from it: a
// std::stop_source, with its callbacks kept under ids so that the code that
// subscribes need not hold a std::stop_callback itself.
class CancelSource {
 public:
  using Callback = std::function<void()>;

  // Runs every subscribed callback once, on this thread; later calls do nothing.
  void Cancel() { source_.request_stop(); }
  bool cancelled() const { return source_.stop_requested(); }
  // Runs callback on Cancel (at once, on this thread, when already
  // cancelled). Returns an id for Unsubscribe.
  uint64_t OnCancel(Callback callback);
  // Drops the callback; when another thread is running it, waits until it
  // returned (so what it refers to may go away after this). Callers hold no
  // lock that the callback takes.
  void Unsubscribe(uint64_t id);

 private:
  using Subscription = std::stop_callback<Callback>;

  std::stop_source source_;
  std::mutex mutex_;  // guards next_id_ and subscriptions_, never held while a callback runs
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::unique_ptr<Subscription>> subscriptions_;
};

class Context {
 public:
  // The background context: no values, never cancelled.
  Context() = default;

  template <class T>
  Context With(const ContextKey<T>& key, std::shared_ptr<T> value) const {
    Context out = *this;
    out.values_ = std::make_shared<const Node>(Node{&key, std::move(value), values_});
    return out;
  }

  // The nearest value stored under key, or null.
  template <class T>
  std::shared_ptr<T> Value(const ContextKey<T>& key) const {
    for (const Node* node = values_.get(); node != nullptr; node = node->parent.get())
      if (node->key == &key) return std::static_pointer_cast<T>(node->value);
    return nullptr;
  }

  // A context with the same values that is cancelled by source.
  Context WithCancel(std::shared_ptr<CancelSource> source) const {
    Context out = *this;
    out.cancel_ = std::move(source);
    return out;
  }

  bool Done() const { return cancel_ && cancel_->cancelled(); }
  // kContextCanceled once cancelled, success before.
  Status Err() const { return Done() ? Status(Fail(kContextCanceled)) : Ok(); }
  // May be null (the background context).
  const std::shared_ptr<CancelSource>& cancel_source() const { return cancel_; }

 private:
  struct Node {
    const ContextKeyBase* key;
    std::shared_ptr<void> value;
    std::shared_ptr<const Node> parent;
  };
  std::shared_ptr<const Node> values_;
  std::shared_ptr<CancelSource> cancel_;
};

}  // namespace base
