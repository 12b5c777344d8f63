// Request-scoped values and cancellation, passed explicitly (never a global).
//
// A Context is an immutable, cheap-to-copy chain of values keyed by the address
// of a ContextKey, plus an optional cancellation source. The request context
// carries the session, the batch loader and the request's cancellation: a client
// that goes away cancels it, and waits bound to it end early.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/result.h"

namespace base {

inline constexpr ErrorKind kContextCanceled{"context canceled"};

// Declare one per value kind at namespace scope: `const base::ContextKey<Session> kSessionKey{"session context key"};`
struct ContextKeyBase {
  const char* name;
};
template <class T>
struct ContextKey : ContextKeyBase {};

// A one-shot cancellation signal shared by every Context derived from it.
class CancelSource {
 public:
  using Callback = std::function<void()>;

  void Cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Runs callback on Cancel (at once when already cancelled). Returns an id for Unsubscribe.
  uint64_t OnCancel(Callback callback);
  void Unsubscribe(uint64_t id);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, Callback> callbacks_;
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
