// The prepared documents an executor keeps, by query text, least recently
// used first out (internal to the execution library).
//
// Bounded by what the entries hold (the text and its syntax tree, as
// DocumentBytes estimates them), not by text alone: a short text can hold a
// large tree. Only documents that validated are kept, and a text only on its
// second sighting, so a stream of one-off texts (a changed comment suffices)
// leaves the entries of the texts that come back in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "graphql/execution/executor.h"

namespace graphql::detail {

// The memory a prepared document holds: its text, its source and its syntax
// tree, estimated from the tree's nodes and strings.
size_t DocumentBytes(std::string_view query, const PreparedDocument& document);

class DocumentCache {
 public:
  // At most max_entries documents holding at most max_bytes together; a
  // document above a tenth of max_bytes is never kept. The texts seen once
  // are remembered by hash, the last kSightings of them.
  DocumentCache(size_t max_entries, size_t max_bytes);

  // The document kept for query, or null. Marks it used.
  std::shared_ptr<const PreparedDocument> Find(std::string_view query);
  // Keeps document for query when it validated and its text was offered
  // before, dropping the least recently used ones to make room. Another thread
  // may have kept one for the same text meanwhile: the earlier stays.
  void Keep(std::string_view query, std::shared_ptr<const PreparedDocument> document);
  bool Keeps(std::string_view query) const { return max_entries_ > 0 && query.size() <= max_entry_bytes_; }

  size_t size() const;
  size_t bytes() const;

  // Texts seen once that are remembered (hashes only).
  static constexpr size_t kSightings = 4096;

 private:
  struct Entry {
    std::string query;
    std::shared_ptr<const PreparedDocument> document;
    size_t bytes = 0;
  };
  using Order = std::list<Entry>;  // most recently used first

  // Whether query was offered before; remembers it otherwise. mutex_ held.
  bool SeenBefore(std::string_view query);

  const size_t max_entries_;
  const size_t max_bytes_;
  const size_t max_entry_bytes_;
  mutable std::mutex mutex_;  // guards the members below
  Order order_;
  std::unordered_map<std::string_view, Order::iterator> by_query_;  // keys view Entry::query
  size_t bytes_ = 0;
  std::unordered_set<uint64_t> seen_once_;
  std::deque<uint64_t> seen_order_;  // oldest first
};

}  // namespace graphql::detail
