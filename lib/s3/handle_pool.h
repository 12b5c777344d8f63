// A pool of libcurl easy handles. A handle keeps its live connections between
// requests, so taking one back from the pool reuses a connection to the store.
#pragma once

#include <curl/curl.h>

#include <mutex>
#include <vector>

namespace s3 {

class HandlePool {
 public:
  // A handle taken from the pool; it goes back (options reset, connections kept) when the lease ends.
  class Lease {
   public:
    Lease(HandlePool* pool, CURL* handle) : pool_(pool), handle_(handle) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), handle_(other.handle_) { other.handle_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (handle_) pool_->Release(handle_);
    }
    CURL* get() const { return handle_; }

   private:
    HandlePool* pool_;
    CURL* handle_;
  };

  explicit HandlePool(size_t max_idle) : max_idle_(max_idle) {}
  ~HandlePool();
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;

  // A fresh or reused handle; null only when libcurl cannot make one.
  Lease Acquire();

 private:
  void Release(CURL* handle);

  const size_t max_idle_;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

}  // namespace s3
