// What a Cursor holds: the leased client, its collection and the driver's
// cursor, destroyed in that reverse order. Internal.
#pragma once

#include <memory>

#include "mongo/internal.h"

namespace mongo::detail {

struct CursorState {
  CursorState(std::shared_ptr<Pool> p, Lease l) : pool(std::move(p)), lease(std::move(l)) {}
  ~CursorState() {
    if (cursor) mongoc_cursor_destroy(cursor);
    if (collection) mongoc_collection_destroy(collection);
  }
  CursorState(const CursorState&) = delete;
  CursorState& operator=(const CursorState&) = delete;

  std::shared_ptr<Pool> pool;  // keeps the pool alive while the lease is out
  Lease lease;
  mongoc_collection_t* collection = nullptr;
  mongoc_cursor_t* cursor = nullptr;
};

}  // namespace mongo::detail
