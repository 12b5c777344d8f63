// What every connection of one server shares (internal to the HTTP layer).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/task.h"
#include "http/limits.h"
#include "http/observer.h"
#include "http/router.h"

namespace http::detail {

// The requests of one handler pool, running or waiting for a thread. Past the
// bound a request is refused at once instead of joining an endless queue.
class Admission {
 public:
  void SetBound(size_t bound) { bound_ = bound; }
  bool Full() const { return count_.load() >= bound_; }
  // Counts a request in, unless the pool is full.
  bool Enter() {
    size_t count = count_.load();
    do {
      if (count >= bound_) return false;
    } while (!count_.compare_exchange_weak(count, count + 1));
    return true;
  }
  void Leave() { count_.fetch_sub(1); }
  size_t count() const { return count_.load(); }

 private:
  size_t bound_ = 0;
  std::atomic<size_t> count_{0};
};

// The memory that bodies of plain routes may hold over all connections.
class BodyBudget {
 public:
  void SetBound(size_t bytes) { bound_ = bytes; }
  bool Take(size_t bytes) {
    size_t used = used_.load();
    do {
      if (bytes > bound_ || used > bound_ - bytes) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
  }
  void Give(size_t bytes) { used_.fetch_sub(bytes); }
  size_t used() const { return used_.load(); }

 private:
  size_t bound_ = 0;
  std::atomic<size_t> used_{0};
};

// One body's share of the budget, given back when it goes. Bodies up to the
// small size take nothing: the connection bound caps them.
class BodyCharge {
 public:
  BodyCharge(BodyBudget& budget, size_t small) : budget_(budget), small_(small) {}
  ~BodyCharge() { Release(); }
  BodyCharge(const BodyCharge&) = delete;
  BodyCharge& operator=(const BodyCharge&) = delete;

  // Makes the share cover a body of bytes; false when the budget cannot.
  bool Cover(size_t bytes) {
    if (bytes <= small_ || bytes <= held_) return true;
    if (!budget_.Take(bytes - held_)) return false;
    held_ = bytes;
    return true;
  }
  // The body is gone: gives its share back.
  void Release() {
    budget_.Give(held_);
    held_ = 0;
  }

 private:
  BodyBudget& budget_;
  size_t small_;
  size_t held_ = 0;
};

// A connection as the server reaches it when shutting down.
class Drainable {
 public:
  virtual ~Drainable() = default;
  // Any thread: answer what is in progress, take no further request, close.
  virtual void Drain() = 0;
  // Only once no I/O thread runs any more: cancels the context of the request
  // whose handler runs, fails its streamed body with kServerStopped, and
  // closes the socket.
  virtual void CutOff() = 0;
};

class Connections {
 public:
  void Add(const std::shared_ptr<Drainable>& connection);
  void Remove(const Drainable* connection);
  void DrainAll();
  void CutOffAll();

 private:
  std::mutex mutex_;
  std::unordered_map<const Drainable*, std::weak_ptr<Drainable>> entries_;
};

struct ServerCore {
  Router router;
  Limits limits;
  base::ThreadPool* handlers = nullptr;         // plain routes
  base::ThreadPool* stream_handlers = nullptr;  // streamed routes
  Admission plain;
  Admission streamed;
  BodyBudget bodies;
  Connections connections;
  // Set once shutdown began: answers close their connections.
  std::atomic<bool> draining{false};
  std::atomic<size_t> answered_while_draining{0};
  // Told of every finished request; may be empty.
  RequestObserver observer;
};

}  // namespace http::detail
