// Deferred values: a result that is not known yet, filled in later by a batch
// loader (see batch_loader.h) or by any other producer through a Promise.
//
// A resolver may return Deferred<T> instead of T. The executor then goes on
// with every other field it can start; it lets the loaders of the request
// dispatch their gathered keys once nothing could still add keys to them, and
// completes the field once its value arrives. No thread is held while a field
// waits.
//
// Deferred<T> is a cheap handle (a shared pointer to one slot); copies refer to
// the same slot. Values are base::Result<T>: an error fills the slot as well.
//
// Wait() blocks for the value and never deadlocks a request: inside a
// blocking resolver it tells the executor that this resolver is waiting (so
// the executor may dispatch the loaders), and anywhere else it dispatches the
// loader that owns the slot itself. Inside a request that is cancelled it
// returns at once with base::kContextCanceled.
//
// Then(map) runs map when the value arrives, on the thread that fills the
// slot, as code of the request that called Then: a look-up map makes (even on
// another thread) reaches that request's loaders. An exception thrown by map
// fills the mapped slot with its error.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "graphql/execution/guard.h"

namespace graphql {

template <class T>
class Deferred;

// The text a slot is filled with when its Promise is dropped unfulfilled.
inline constexpr base::ErrorKind kDeferredAbandoned{"deferred value abandoned"};

namespace detail {

// Something that can answer the slots it handed out (a batch loader).
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Number of keys queued and not yet dispatched.
  virtual size_t Depth() const = 0;
  // Runs the batch for every queued key on the calling thread and fills their
  // slots. ctx is the request's (cancelled when its client went away) or the
  // background context.
  virtual void Dispatch(const base::Context& ctx) = 0;
  // Fills every queued key's slot with error without asking for it, and
  // forgets the keys.
  virtual void Cancel(const base::Error& error) = 0;
};

// What a waiter needs of a slot, whatever its value type.
class SlotBase {
 public:
  virtual ~SlotBase() = default;

  bool ready() const {
    std::lock_guard lock(mutex_);
    return filled_;
  }
  // Blocks until the slot is filled, or until stop() holds when Wake() is called.
  void BlockUntil(const std::function<bool()>& stop) const {
    std::unique_lock lock(mutex_);
    filled_changed_.wait(lock, [&] { return filled_ || (stop && stop()); });
  }
  // Lets blocked waiters check their stop condition.
  void Wake() const {
    std::lock_guard lock(mutex_);
    filled_changed_.notify_all();
  }
  // Runs callback once the slot is filled: at once when it already is, else
  // on the thread that fills it.
  virtual void OnReady(std::function<void()> callback) = 0;

  std::shared_ptr<Dispatcher> owner() const {
    std::lock_guard lock(mutex_);
    return owner_.lock();
  }
  void set_owner(const std::shared_ptr<Dispatcher>& owner) {
    std::lock_guard lock(mutex_);
    owner_ = owner;
  }

 protected:
  mutable std::mutex mutex_;
  mutable std::condition_variable filled_changed_;
  bool filled_ = false;
  std::weak_ptr<Dispatcher> owner_;
};

// The executor's side of a running request, seen by loaders, waits and
// callbacks on the threads where the request's code runs (see the engine's
// README, "Batch loaders").
class RequestScope {
 public:
  virtual ~RequestScope() = default;
  // A loader queued a new key, or is waited on, while this request's code ran
  // (on any thread): the request dispatches it, and wakes up to do so.
  virtual void LoaderUsed(const std::shared_ptr<Dispatcher>& dispatcher) = 0;
  // Blocks until slot is filled; false when the request was cancelled first.
  // A blocking resolver counts as waiting meanwhile, not as running.
  virtual bool Block(const std::shared_ptr<SlotBase>& slot) = 0;
  // True on a worker running a blocking resolver, which may wait for the
  // executor to dispatch; false where the waiter must dispatch the owning
  // loader itself (the executor's own thread, callbacks).
  virtual bool MayWaitForDispatch() const = 0;
  // The request's context (the background context once the request is over).
  virtual base::Context context() const = 0;
  // The request itself, for code that runs later on any thread; expires when
  // the request is over.
  virtual std::weak_ptr<RequestScope> Handle() = 0;
};

// The request scope of the calling thread, or null.
RequestScope* CurrentScope();
// The calling thread's request, for code that runs later; empty outside one.
std::weak_ptr<RequestScope> CurrentHandle();

// Sets the calling thread's request scope for the lifetime of the guard. The
// handle form keeps the request alive meanwhile and does nothing once it has
// expired (or when it is empty).
class ScopeGuard {
 public:
  explicit ScopeGuard(RequestScope* scope);
  explicit ScopeGuard(const std::weak_ptr<RequestScope>& handle);
  ~ScopeGuard();
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  std::shared_ptr<RequestScope> held_;
  RequestScope* previous_;
};

// Blocks the way Deferred::Wait documents it; false when the request was
// cancelled before the slot was filled.
bool WaitForSlot(const std::shared_ptr<SlotBase>& slot);

template <class T>
class Slot final : public SlotBase {
 public:
  using Callback = std::function<void(const base::Result<T>&)>;

  // Fills the slot once; later calls are ignored. Runs the callbacks on this thread.
  void Set(base::Result<T> value) {
    std::vector<Callback> callbacks;
    {
      std::lock_guard lock(mutex_);
      if (filled_) return;
      value_.emplace(std::move(value));
      filled_ = true;
      callbacks.swap(callbacks_);
    }
    filled_changed_.notify_all();
    for (Callback& callback : callbacks) callback(*value_);
  }

  // Runs callback with the value: at once when it is there, else when it is set.
  void Subscribe(Callback callback) {
    {
      std::lock_guard lock(mutex_);
      if (!filled_) {
        callbacks_.push_back(std::move(callback));
        return;
      }
    }
    callback(*value_);
  }

  void OnReady(std::function<void()> callback) override {
    Subscribe([callback = std::move(callback)](const base::Result<T>&) { callback(); });
  }

  // Only once ready() is true.
  const base::Result<T>& value() const { return *value_; }

 private:
  std::optional<base::Result<T>> value_;
  std::vector<Callback> callbacks_;
};

template <class U>
struct IsDeferred : std::false_type {};
template <class U>
struct IsDeferred<Deferred<U>> : std::true_type {};

// What Wait() answers in a cancelled request.
template <class T>
const base::Result<T>& CancelledResult() {
  static const base::Result<T> cancelled{base::Fail(base::kContextCanceled)};
  return cancelled;
}

}  // namespace detail

template <class T>
class Deferred {
 public:
  using value_type = T;

  // An already-known value.
  static Deferred Ready(base::Result<T> value) {
    Deferred out(std::make_shared<detail::Slot<T>>());
    out.slot_->Set(std::move(value));
    return out;
  }

  bool ready() const { return slot_->ready(); }

  // Blocks until the value is there (see the file comment) and returns it.
  const base::Result<T>& Wait() const {
    if (!detail::WaitForSlot(slot_)) return detail::CancelledResult<T>();
    return slot_->value();
  }

  // Runs callback with the value, at once or when it arrives (on the thread
  // that fills the slot). It must not throw.
  void Subscribe(std::function<void(const base::Result<T>&)> callback) const {
    slot_->Subscribe(std::move(callback));
  }

  // A deferred value computed from this one. map receives the
  // base::Result<T> and returns U, base::Result<U> or Deferred<U>.
  template <class F>
  auto Then(F map) const {
    using Out = std::invoke_result_t<F, const base::Result<T>&>;
    using U = typename MappedType<Out>::type;
    auto next = std::make_shared<detail::Slot<U>>();
    next->set_owner(slot_->owner());
    slot_->Subscribe([next, request = detail::CurrentHandle(), map = std::move(map)](const base::Result<T>& value) mutable {
      detail::ScopeGuard scope(request);
      auto mapped = detail::Guarded([&] { return map(value); }, "callback failed");
      if constexpr (detail::IsDeferred<Out>::value) {
        if (!mapped) {
          next->Set(base::Fail(mapped.error()));
          return;
        }
        next->set_owner(mapped->slot_->owner());
        mapped->Subscribe([next](const base::Result<U>& result) { next->Set(result); });
      } else {
        next->Set(std::move(mapped));
      }
    });
    return Deferred<U>(next);
  }

  explicit Deferred(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  const std::shared_ptr<detail::Slot<T>>& slot() const { return slot_; }

 private:
  // The value type of what a Then callback returns: U, base::Result<U> or Deferred<U>.
  template <class Out, class Enable = void>
  struct MappedType {
    using type = Out;
  };
  template <class Out>
  struct MappedType<Out, std::enable_if_t<detail::IsResult<Out>::value || detail::IsDeferred<Out>::value>> {
    using type = typename Out::value_type;
  };

  template <class V>
  friend class Deferred;
  std::shared_ptr<detail::Slot<T>> slot_;
};

// The producer's end of a Deferred. Dropping an unfulfilled promise fills the
// slot with kDeferredAbandoned, so a waiting request never hangs.
template <class T>
class Promise {
 public:
  Promise() : slot_(std::make_shared<detail::Slot<T>>()) {}
  Promise(Promise&&) noexcept = default;
  Promise& operator=(Promise&& other) noexcept {
    if (this != &other) {
      Abandon();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;
  ~Promise() { Abandon(); }

  Deferred<T> deferred() const { return Deferred<T>(slot_); }
  void Set(base::Result<T> value) {
    if (slot_) slot_->Set(std::move(value));
  }

 private:
  void Abandon() {
    if (slot_) slot_->Set(base::Fail(kDeferredAbandoned));
  }
  std::shared_ptr<detail::Slot<T>> slot_;
};

}  // namespace graphql
