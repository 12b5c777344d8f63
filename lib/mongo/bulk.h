// Operations of one ordered bulk write (Collection::BulkWrite).
#pragma once

#include <cstdint>

#include "mongo/doc.h"

namespace mongo {

struct BulkOp {
  enum class Kind { kInsert, kUpdateOne, kUpdateMany, kUpsert, kDeleteOne, kDeleteMany };

  static BulkOp Insert(Doc document) { return {Kind::kInsert, Doc(), std::move(document)}; }
  static BulkOp UpdateOne(Doc filter, Doc update) { return {Kind::kUpdateOne, std::move(filter), std::move(update)}; }
  static BulkOp UpdateMany(Doc filter, Doc update) { return {Kind::kUpdateMany, std::move(filter), std::move(update)}; }
  // Update (operators) or replace (a plain document) the first match, inserting
  // when nothing matches; see Collection::Upsert.
  static BulkOp Upsert(Doc filter, Doc update) { return {Kind::kUpsert, std::move(filter), std::move(update)}; }
  static BulkOp DeleteOne(Doc filter) { return {Kind::kDeleteOne, std::move(filter), Doc()}; }
  static BulkOp DeleteMany(Doc filter) { return {Kind::kDeleteMany, std::move(filter), Doc()}; }

  Kind kind;
  Doc filter;    // unused for kInsert
  Doc document;  // the inserted document or the update; unused for deletes
};

struct BulkResult {
  int64_t inserted = 0;
  int64_t matched = 0;
  int64_t modified = 0;
  int64_t upserted = 0;
  int64_t deleted = 0;
};

}  // namespace mongo
