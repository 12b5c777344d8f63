// The prepared documents an executor keeps, by query text, least recently
// used first out (internal to the execution library).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "graphql/execution/executor.h"

namespace graphql::detail {

class DocumentCache {
 public:
  // At most max_entries documents of at most max_bytes of query text
  // together; a text above a tenth of max_bytes is never kept.
  DocumentCache(size_t max_entries, size_t max_bytes);

  // The document kept for query, or null. Marks it used.
  std::shared_ptr<const PreparedDocument> Find(std::string_view query);
  // Keeps document for query, dropping the least recently used ones to make
  // room. Another thread may have kept one for the same text meanwhile: the
  // earlier stays.
  void Keep(std::string_view query, std::shared_ptr<const PreparedDocument> document);
  bool Keeps(std::string_view query) const { return max_entries_ > 0 && query.size() <= max_query_bytes_; }

  size_t size() const;

 private:
  struct Entry {
    std::string query;
    std::shared_ptr<const PreparedDocument> document;
  };
  using Order = std::list<Entry>;  // most recently used first

  const size_t max_entries_;
  const size_t max_bytes_;
  const size_t max_query_bytes_;
  mutable std::mutex mutex_;  // guards the members below
  Order order_;
  std::unordered_map<std::string_view, Order::iterator> by_query_;  // keys view Entry::query
  size_t bytes_ = 0;
};

}  // namespace graphql::detail
