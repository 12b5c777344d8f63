// Deferred values: a result that is not known yet, filled in later by a batch
// loader (see batch_loader.h) or by any other producer through a Promise.
//
// A resolver may return Deferred<T> instead of T. The executor then goes on
// with every other field it can start; when nothing else can proceed it lets
// the loaders of the request dispatch their gathered keys, and completes the
// field once its value arrives. No thread is held while a field waits.
//
// Deferred<T> is a cheap handle (a shared pointer to one slot); copies refer to
// the same slot. Values are base::Result<T>: an error fills the slot as well.
//
// Wait() blocks for the value and never deadlocks a request: inside a
// blocking resolver it tells the executor that this resolver is waiting (so
// the executor may dispatch the loaders), and anywhere else it dispatches the
// loader that owns the slot itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"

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
  // Runs the batch for every queued key on the calling thread and fills their slots.
  virtual void Dispatch() = 0;
};

// The executor's side of a running request, seen by loaders and waits on the
// threads where the request's code runs (see executor README).
class RequestScope {
 public:
  virtual ~RequestScope() = default;
  // A loader got a key while this request's code was running.
  virtual void RegisterDispatcher(const std::shared_ptr<Dispatcher>& dispatcher) = 0;
  // A blocking resolver of this request starts or ends waiting on a slot.
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;
  // True on a worker thread running a blocking resolver, false on the
  // executor's own thread.
  virtual bool OnWorkerThread() const = 0;
};

// The request scope of the calling thread, or null.
RequestScope* CurrentScope();
// Sets the calling thread's request scope for the lifetime of the guard.
class ScopeGuard {
 public:
  explicit ScopeGuard(RequestScope* scope);
  ~ScopeGuard();
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  RequestScope* previous_;
};

// Blocks the way Deferred::Wait documents it. on_ready runs its argument once
// the slot is filled (at once when it already is).
void WaitForSlot(const std::function<bool()>& ready, const std::function<void()>& block,
                 const std::function<std::shared_ptr<Dispatcher>()>& owner,
                 const std::function<void(std::function<void()>)>& on_ready);

template <class T>
class Slot {
 public:
  using Callback = std::function<void(const base::Result<T>&)>;

  // Fills the slot once; later calls are ignored. Runs the callbacks on this thread.
  void Set(base::Result<T> value) {
    std::vector<Callback> callbacks;
    {
      std::lock_guard lock(mutex_);
      if (value_) return;
      value_.emplace(std::move(value));
      callbacks.swap(callbacks_);
    }
    ready_.notify_all();
    for (Callback& callback : callbacks) callback(*value_);
  }

  // Runs callback with the value: at once when it is there, else when it is set.
  void Subscribe(Callback callback) {
    {
      std::lock_guard lock(mutex_);
      if (!value_) {
        callbacks_.push_back(std::move(callback));
        return;
      }
    }
    callback(*value_);
  }

  bool ready() const {
    std::lock_guard lock(mutex_);
    return value_.has_value();
  }
  // Only once ready() is true.
  const base::Result<T>& value() const { return *value_; }

  void BlockUntilReady() const {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return value_.has_value(); });
  }

  std::shared_ptr<Dispatcher> owner() const {
    std::lock_guard lock(mutex_);
    return owner_.lock();
  }
  void set_owner(const std::shared_ptr<Dispatcher>& owner) {
    std::lock_guard lock(mutex_);
    owner_ = owner;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable ready_;
  std::optional<base::Result<T>> value_;
  std::vector<Callback> callbacks_;
  std::weak_ptr<Dispatcher> owner_;
};

template <class U>
struct IsDeferred : std::false_type {};
template <class U>
struct IsDeferred<Deferred<U>> : std::true_type {};
template <class U>
struct IsResult : std::false_type {};
template <class U>
struct IsResult<std::expected<U, base::Error>> : std::true_type {};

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
    if (!slot_->ready()) {
      auto slot = slot_;
      detail::WaitForSlot([slot] { return slot->ready(); }, [slot] { slot->BlockUntilReady(); },
                          [slot] { return slot->owner(); },
                          [slot](std::function<void()> then) {
                            slot->Subscribe([then = std::move(then)](const base::Result<T>&) { then(); });
                          });
    }
    return slot_->value();
  }

  // Runs callback with the value, at once or when it arrives (on the thread
  // that fills the slot).
  void Subscribe(std::function<void(const base::Result<T>&)> callback) const {
    slot_->Subscribe(std::move(callback));
  }

  // A deferred value computed from this one. map receives the
  // base::Result<T> and returns U, base::Result<U> or Deferred<U>.
  template <class F>
  auto Then(F map) const {
    using Out = std::invoke_result_t<F, const base::Result<T>&>;
    if constexpr (detail::IsDeferred<Out>::value) {
      using U = typename Out::value_type;
      auto next = std::make_shared<detail::Slot<U>>();
      next->set_owner(slot_->owner());
      slot_->Subscribe([next, map = std::move(map)](const base::Result<T>& value) mutable {
        Out inner = map(value);
        next->set_owner(inner.slot_->owner());
        inner.Subscribe([next](const base::Result<U>& result) { next->Set(result); });
      });
      return Deferred<U>(next);
    } else if constexpr (detail::IsResult<Out>::value) {
      using U = typename Out::value_type;
      auto next = std::make_shared<detail::Slot<U>>();
      next->set_owner(slot_->owner());
      slot_->Subscribe([next, map = std::move(map)](const base::Result<T>& value) mutable { next->Set(map(value)); });
      return Deferred<U>(next);
    } else {
      using U = Out;
      auto next = std::make_shared<detail::Slot<U>>();
      next->set_owner(slot_->owner());
      slot_->Subscribe(
          [next, map = std::move(map)](const base::Result<T>& value) mutable { next->Set(base::Result<U>(map(value))); });
      return Deferred<U>(next);
    }
  }

  explicit Deferred(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  const std::shared_ptr<detail::Slot<T>>& slot() const { return slot_; }

 private:
  template <class U>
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
