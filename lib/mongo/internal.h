// Pieces shared by the layer's sources; not part of the public interface.
#pragma once

#include <bson/bson.h>
#include <mongoc/mongoc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "mongo/doc.h"

namespace mongo {
struct ConnectOptions;
}

namespace mongo::detail {

// The driver's pool of clients behind Client, Database and Collection.
//
// It can be closed while handles to it remain: Close waits until no client is
// leased, then destroys the driver's pool; later leases come back empty and
// their calls fail with kNotConnected.
struct Pool {
  Pool(mongoc_client_pool_t* p, mongoc_uri_t* u) : pool(p), uri(u) {}
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // False when leases were still out at deadline: the pool then refuses new
  // leases but is not destroyed under the calls still running.
  bool Close(std::chrono::steady_clock::time_point deadline);

  mongoc_client_pool_t* pool;
  mongoc_uri_t* uri;
  std::atomic<bool> closed{false};
  std::atomic<int64_t> leased{0};
  std::mutex mutex;
  std::condition_variable returned;
};

// One client taken from the pool for the duration of a call; empty when the
// pool is closed.
class Lease {
 public:
  explicit Lease(Pool& pool) : pool_(&pool) {
    // Counted before the check, so a Close that saw no lease out cannot
    // destroy the pool under this one.
    pool.leased.fetch_add(1);
    if (pool.closed.load()) {
      Return();
      return;
    }
    client_ = mongoc_client_pool_pop(pool.pool);
  }
  ~Lease() {
    if (client_) mongoc_client_pool_push(pool_->pool, client_);
    Return();
  }
  Lease(Lease&& other) noexcept
      : pool_(std::exchange(other.pool_, nullptr)), client_(std::exchange(other.client_, nullptr)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease& operator=(Lease&&) = delete;

  explicit operator bool() const { return client_ != nullptr; }
  mongoc_client_t* get() const { return client_; }

 private:
  void Return() {
    if (!pool_) return;
    Pool* pool = std::exchange(pool_, nullptr);
    if (pool->leased.fetch_sub(1) == 1 && pool->closed.load()) {
      std::lock_guard lock(pool->mutex);
      pool->returned.notify_all();
    }
  }

  Pool* pool_;
  mongoc_client_t* client_ = nullptr;
};

// A collection of a leased client.
class CollectionRef {
 public:
  CollectionRef(const Lease& lease, const std::string& database, const std::string& name)
      : collection_(mongoc_client_get_collection(lease.get(), database.c_str(), name.c_str())) {}
  ~CollectionRef() { mongoc_collection_destroy(collection_); }
  CollectionRef(CollectionRef&& other) noexcept : collection_(std::exchange(other.collection_, nullptr)) {}
  CollectionRef(const CollectionRef&) = delete;
  CollectionRef& operator=(const CollectionRef&) = delete;
  CollectionRef& operator=(CollectionRef&&) = delete;

  mongoc_collection_t* get() const { return collection_; }

 private:
  mongoc_collection_t* collection_;
};

// A bson_t over a view's bytes, for the driver's functions. Not copyable: the
// driver's static documents point into themselves.
class BsonRef {
 public:
  explicit BsonRef(DocView view) { bson_init_static(&bson_, view.data(), view.size()); }
  BsonRef(const BsonRef&) = delete;
  BsonRef& operator=(const BsonRef&) = delete;
  const bson_t* get() const { return &bson_; }

 private:
  bson_t bson_;
};

// An uninitialised reply that is always destroyed: the driver initialises it
// on every path of the functions that take one.
class Reply {
 public:
  Reply() = default;
  ~Reply() {
    if (used_) bson_destroy(&bson_);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  bson_t* out() {
    used_ = true;
    return &bson_;
  }
  DocView view() const { return used_ ? DocView(bson_get_data(&bson_), bson_.len) : DocView(); }

 private:
  bson_t bson_;
  bool used_ = false;
};

// The driver's error as a base::Error: its text unchanged, duplicate keys as
// kDuplicateKey.
base::Error FromBsonError(const bson_error_t& error);

// Calls mongoc_init once per process.
void EnsureDriverInitialised();

using UriPtr = std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)>;

// The driver's URI for the options: only host and port go into the URI text;
// database and credentials are set through the driver's setters, so no value
// can add URI parts. The timeouts are not set yet.
base::Result<UriPtr> ConnectionUri(const ConnectOptions& options);

// Installs the command counter on a pool or a single client.
void InstallMonitoring(mongoc_client_pool_t* pool);
void InstallMonitoring(mongoc_client_t* client);

}  // namespace mongo::detail
