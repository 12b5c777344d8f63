// Keyed batch loaders: look-ups gather keys and one call of the batch function
// answers all of them.
//
//   auto authors = graphql::BatchLoader<std::string, Author>::Create(
//       [](const base::Context& ctx, const std::vector<std::string>& ids)
//           -> base::Result<std::vector<base::Result<Author>>> {
//         ... one database read for all ids, one result per id in the same order ...
//       });
//   graphql::Deferred<Author> author = authors->Load("a1");
//
// Contract of the batch function: it gets the keys of one batch (each key
// once, in the order of their first look-up) and returns exactly one result
// per key, in key order; an error for one key fails that key only. Returning
// an error instead of the list fails the whole batch: every key of it gets
// that error (and leaves the cache, so a later look-up asks again). So does an
// exception thrown by the batch function (its what(), else "batch function
// failed"). A list of the wrong length is a programming error (asserted in
// debug builds); every key of such a batch gets an error that says so. The
// context is the request's: it is cancelled when the client goes away, so a
// long batch may stop early. A batch function may also take the keys alone.
//
// Cache: the loader keeps the slot of every key it was asked for, so a key
// looked up again, even while its batch is still running, joins the first
// look-up and the batch function sees it once. Create a loader per request,
// so the cache never outlives the request. Primed keys are answered from
// their primed value with or without the cache.
//
// When batches run: never on a timer. Inside a GraphQL request the executor
// dispatches a loader with queued keys once nothing that could still add keys
// to it is running (see the engine's README), so the look-ups of all items of
// a list meet in one batch; a key queued on any thread wakes the request.
// Outside a request, Deferred::Wait() dispatches the loader itself, and
// Dispatch() may be called directly. When a request is cancelled, its queued
// keys fail with base::kContextCanceled.
//
// Thread safety: Load, Dispatch and the rest may be called from any thread.
// Batch functions run on the dispatching thread and must not wait on a
// deferred value themselves.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/context.h"
#include "base/result.h"
#include "graphql/execution/deferred.h"
#include "graphql/execution/guard.h"

namespace graphql {

// The error of look-ups still queued when their loader is destroyed.
inline constexpr base::ErrorKind kLoaderDestroyed{"batch loader destroyed before dispatching"};

struct BatchLoaderOptions {
  // Keys per call of the batch function; 0 means no limit.
  size_t max_batch_size = 0;
  // Keep slots for repeated look-ups. Without a cache, duplicate keys of one
  // batch are still joined, and primed keys still answered.
  bool cache = true;
};

template <class K, class V, class Hash = std::hash<K>>
class BatchLoader : public detail::Dispatcher, public std::enable_shared_from_this<BatchLoader<K, V, Hash>> {
 public:
  using Results = base::Result<std::vector<base::Result<V>>>;
  using BatchFunction = std::function<Results(const std::vector<K>& keys)>;
  using ContextBatchFunction = std::function<Results(const base::Context& ctx, const std::vector<K>& keys)>;

  static std::shared_ptr<BatchLoader> Create(ContextBatchFunction batch, BatchLoaderOptions options = {}) {
    return std::shared_ptr<BatchLoader>(new BatchLoader(std::move(batch), options));
  }
  static std::shared_ptr<BatchLoader> Create(BatchFunction batch, BatchLoaderOptions options = {}) {
    return Create([batch = std::move(batch)](const base::Context&, const std::vector<K>& keys) { return batch(keys); },
                  options);
  }

  // The value for key, deferred until the loader dispatches.
  Deferred<V> Load(const K& key) {
    std::shared_ptr<detail::Slot<V>> slot;
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      if (auto known = cache_.find(key); known != cache_.end()) {
        slot = known->second;
      } else {
        auto& entry = options_.cache ? cache_[key] : queued_slots_[key];
        if (!entry) {
          entry = std::make_shared<detail::Slot<V>>();
          entry->set_owner(this->shared_from_this());
          queue_.push_back(Queued{key, entry});
          queued = true;
        }
        slot = entry;
      }
    }
    if (queued) Register();
    return Deferred<V>(slot);
  }

  // One deferred result per key, in key order.
  Deferred<std::vector<base::Result<V>>> LoadMany(const std::vector<K>& keys) {
    struct Gather {
      std::mutex mutex;
      std::vector<base::Result<V>> results;
      size_t missing;
    };
    auto gather = std::make_shared<Gather>();
    gather->results.resize(keys.size(), base::Result<V>(base::Fail("not loaded")));
    gather->missing = keys.size();
    auto out = std::make_shared<detail::Slot<std::vector<base::Result<V>>>>();
    out->set_owner(this->shared_from_this());
    if (keys.empty()) out->Set(std::vector<base::Result<V>>{});
    for (size_t i = 0; i < keys.size(); ++i) {
      Load(keys[i]).Subscribe([gather, out, i](const base::Result<V>& value) {
        bool done = false;
        {
          std::lock_guard lock(gather->mutex);
          gather->results[i] = value;
          done = --gather->missing == 0;
        }
        if (done) out->Set(std::move(gather->results));
      });
    }
    return Deferred<std::vector<base::Result<V>>>(out);
  }

  // Answers key from now on without asking the batch function (no effect
  // when the key is already known), also without the cache.
  void Prime(const K& key, base::Result<V> value) {
    std::lock_guard lock(mutex_);
    auto& entry = cache_[key];
    if (entry) return;
    entry = std::make_shared<detail::Slot<V>>();
    entry->Set(std::move(value));
  }

  // Forgets key (or every key), primed ones included, so the next look-up
  // asks again.
  void Clear(const K& key) {
    std::lock_guard lock(mutex_);
    cache_.erase(key);
  }
  void ClearAll() {
    std::lock_guard lock(mutex_);
    cache_.clear();
  }

  // Slots still queued would never be answered: they get an error.
  ~BatchLoader() override {
    for (Queued& queued : queue_) queued.slot->Set(base::Fail(kLoaderDestroyed));
  }

  size_t Depth() const override {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  // Runs the batch for every queued key now, on this thread.
  void Dispatch() { Dispatch(base::Context()); }
  void Dispatch(const base::Context& ctx) override {
    std::vector<Queued> batch = TakeQueue();
    size_t limit = options_.max_batch_size == 0 ? batch.size() : options_.max_batch_size;
    for (size_t begin = 0; begin < batch.size(); begin += limit)
      RunBatch(ctx, batch, begin, std::min(batch.size(), begin + limit));
  }

  void Cancel(const base::Error& error) override {
    std::vector<Queued> batch = TakeQueue();
    Fail(batch, 0, batch.size(), error);
  }

 private:
  struct Queued {
    K key;
    std::shared_ptr<detail::Slot<V>> slot;
  };

  BatchLoader(ContextBatchFunction batch, BatchLoaderOptions options) : batch_(std::move(batch)), options_(options) {}

  std::vector<Queued> TakeQueue() {
    std::vector<Queued> batch;
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    queued_slots_.clear();
    return batch;
  }

  // Tells the request whose code is running, or else the last one that used
  // this loader (a look-up on a thread of its own), that a key is queued.
  void Register() {
    std::shared_ptr<detail::RequestScope> request;
    detail::RequestScope* scope = detail::CurrentScope();
    {
      std::lock_guard lock(mutex_);
      if (scope != nullptr) {
        request_ = scope->Handle();
      } else {
        request = request_.lock();
        scope = request.get();
      }
    }
    if (scope != nullptr) scope->LoaderUsed(this->shared_from_this());
  }

  void RunBatch(const base::Context& ctx, const std::vector<Queued>& batch, size_t begin, size_t end) {
    std::vector<K> keys;
    keys.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) keys.push_back(batch[i].key);
    Results results = detail::Guarded([&] { return batch_(ctx, keys); }, "batch function failed");
    if (results && results->size() != keys.size()) {
      assert(false && "a batch function must return one result per key");
      results = base::Fail(fmt::format("batch function returned {} results for {} keys", results->size(), keys.size()));
    }
    if (!results) return Fail(batch, begin, end, results.error());
    for (size_t i = begin; i < end; ++i) batch[i].slot->Set(std::move((*results)[i - begin]));
  }

  // Fills the slots of batch[begin, end) with error; their keys leave the
  // cache, so a later look-up asks again.
  void Fail(const std::vector<Queued>& batch, size_t begin, size_t end, const base::Error& error) {
    {
      std::lock_guard lock(mutex_);
      for (size_t i = begin; i < end; ++i) {
        auto found = cache_.find(batch[i].key);
        if (found != cache_.end() && found->second == batch[i].slot) cache_.erase(found);
      }
    }
    for (size_t i = begin; i < end; ++i) batch[i].slot->Set(base::Fail(error));
  }

  ContextBatchFunction batch_;
  BatchLoaderOptions options_;
  mutable std::mutex mutex_;
  std::unordered_map<K, std::shared_ptr<detail::Slot<V>>, Hash> cache_;
  // Without a cache: the slots of the queued keys, so duplicates still join.
  std::unordered_map<K, std::shared_ptr<detail::Slot<V>>, Hash> queued_slots_;
  std::vector<Queued> queue_;
  // The request that last queued a key here from its own code.
  std::weak_ptr<detail::RequestScope> request_;
};

}  // namespace graphql
