// Keyed batch loaders: look-ups gather keys and one call of the batch function
// answers all of them.
//
//   auto channels = graphql::BatchLoader<std::string, Channel>::Create(
//       [](const std::vector<std::string>& names) -> base::Result<std::vector<base::Result<Channel>>> {
//         ... one database read for all names, one result per name in the same order ...
//       });
//   graphql::Deferred<Channel> channel = channels->Load("#lobby");
//
// Contract of the batch function: it gets the keys of one batch (each key
// once, in the order of their first look-up) and returns exactly one result
// per key, in key order; an error for one key fails that key only. Returning
// an error instead of the list fails the whole batch: every key of it gets
// that error (and leaves the cache, so a later look-up asks again). A list of
// the wrong length is a programming error (asserted in debug builds); every
// key of such a batch gets an error that says so.
//
// Cache: the loader keeps the slot of every key it was asked for, so a key
// looked up again, even while its batch is still running, joins the first
// look-up and the batch function sees it once. Create a loader per request,
// so the cache never outlives the request.
//
// When batches run: never on a timer. Inside a GraphQL request the executor
// dispatches every loader that has queued keys when nothing else can proceed
// (see the executor's README), so the look-ups of all items of a list meet in
// one batch. Outside a request, Deferred::Wait() dispatches the loader itself,
// and Dispatch() may be called directly.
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

#include "base/result.h"
#include "graphql/execution/deferred.h"

namespace graphql {

// The error of look-ups still queued when their loader is destroyed.
inline constexpr base::ErrorKind kLoaderDestroyed{"batch loader destroyed before dispatching"};

struct BatchLoaderOptions {
  // Keys per call of the batch function; 0 means no limit.
  size_t max_batch_size = 0;
  // Keep slots for repeated look-ups. Without a cache, duplicate keys of one
  // batch are still joined.
  bool cache = true;
};

template <class K, class V, class Hash = std::hash<K>>
class BatchLoader : public detail::Dispatcher, public std::enable_shared_from_this<BatchLoader<K, V, Hash>> {
 public:
  using BatchFunction = std::function<base::Result<std::vector<base::Result<V>>>(const std::vector<K>& keys)>;

  static std::shared_ptr<BatchLoader> Create(BatchFunction batch, BatchLoaderOptions options = {}) {
    return std::shared_ptr<BatchLoader>(new BatchLoader(std::move(batch), options));
  }

  // The value for key, deferred until the loader dispatches.
  Deferred<V> Load(const K& key) {
    std::shared_ptr<detail::Slot<V>> slot;
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      auto& entry = options_.cache ? cache_[key] : queued_slots_[key];
      if (!entry) {
        entry = std::make_shared<detail::Slot<V>>();
        entry->set_owner(this->shared_from_this());
        queue_.push_back(Queued{key, entry});
        queued = true;
      }
      slot = entry;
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
  // when the key is already known).
  void Prime(const K& key, base::Result<V> value) {
    std::lock_guard lock(mutex_);
    auto& entry = cache_[key];
    if (entry) return;
    entry = std::make_shared<detail::Slot<V>>();
    entry->Set(std::move(value));
  }

  // Forgets key (or every key), so the next look-up asks again.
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

  void Dispatch() override {
    std::vector<Queued> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(queue_);
      queued_slots_.clear();
    }
    size_t limit = options_.max_batch_size == 0 ? batch.size() : options_.max_batch_size;
    for (size_t begin = 0; begin < batch.size(); begin += limit)
      RunBatch(batch, begin, std::min(batch.size(), begin + limit));
  }

 private:
  struct Queued {
    K key;
    std::shared_ptr<detail::Slot<V>> slot;
  };

  BatchLoader(BatchFunction batch, BatchLoaderOptions options) : batch_(std::move(batch)), options_(options) {}

  void Register() {
    if (detail::RequestScope* scope = detail::CurrentScope()) scope->RegisterDispatcher(this->shared_from_this());
  }

  void RunBatch(const std::vector<Queued>& batch, size_t begin, size_t end) {
    std::vector<K> keys;
    keys.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) keys.push_back(batch[i].key);
    base::Result<std::vector<base::Result<V>>> results = batch_(keys);
    if (results && results->size() != keys.size()) {
      assert(false && "a batch function must return one result per key");
      results = base::Fail(fmt::format("batch function returned {} results for {} keys", results->size(), keys.size()));
    }
    if (!results) {
      {
        std::lock_guard lock(mutex_);
        for (size_t i = begin; i < end; ++i) {
          auto found = cache_.find(batch[i].key);
          if (found != cache_.end() && found->second == batch[i].slot) cache_.erase(found);
        }
      }
      for (size_t i = begin; i < end; ++i) batch[i].slot->Set(base::Fail(results.error()));
      return;
    }
    for (size_t i = begin; i < end; ++i) batch[i].slot->Set(std::move((*results)[i - begin]));
  }

  BatchFunction batch_;
  BatchLoaderOptions options_;
  mutable std::mutex mutex_;
  std::unordered_map<K, std::shared_ptr<detail::Slot<V>>, Hash> cache_;
  // Without a cache: the slots of the queued keys, so duplicates still join.
  std::unordered_map<K, std::shared_ptr<detail::Slot<V>>, Hash> queued_slots_;
  std::vector<Queued> queue_;
};

}  // namespace graphql
