/*
 * Keeps prepared documents in a recency list, with a hash index of iterators into that list, both
 * changed under one mutex. Find moves a hit to the front; Keep evicts from the back until the new
 * text fits.
 */
#include "graphql/execution/document_cache.h"

namespace graphql::detail {

// A byte limit of zero turns keeping off; with 1000 bytes, the longest text kept has 100.
DocumentCache::DocumentCache(size_t max_entries, size_t max_bytes)
    : max_entries_(max_bytes > 0 ? max_entries : 0), max_bytes_(max_bytes), max_query_bytes_(max_bytes / 10) {}

std::shared_ptr<const PreparedDocument> DocumentCache::Find(std::string_view query) {
  if (!Keeps(query)) return nullptr;
  std::lock_guard lock(mutex_);
  auto found = by_query_.find(query);
  if (found == by_query_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second);
  return found->second->document;
}

void DocumentCache::Keep(std::string_view query, std::shared_ptr<const PreparedDocument> document) {
  if (!Keeps(query)) return;
  // The entry is made outside the lock; what it drops is freed outside it too.
  Order fresh;
  fresh.push_back(Entry{std::string(query), std::move(document)});
  Order dropped;
  std::lock_guard lock(mutex_);
  if (by_query_.contains(query)) return;
  while (!order_.empty() && (order_.size() >= max_entries_ || bytes_ + query.size() > max_bytes_)) {
    auto last = std::prev(order_.end());
    bytes_ -= last->query.size();
    // The index key views the entry's own text, so it is erased while the entry still exists.
    by_query_.erase(last->query);
    dropped.splice(dropped.begin(), order_, last);
  }
  order_.splice(order_.begin(), fresh);
  by_query_.emplace(order_.front().query, order_.begin());
  bytes_ += query.size();
}

size_t DocumentCache::size() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

}  // namespace graphql::detail
