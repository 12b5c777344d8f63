// A handle to one collection. Cheap to copy and safe to share between threads:
// every call takes a connection from the client's pool for its duration.
//
// Every call returns base::Result; failures carry the driver's text unchanged,
// duplicate keys are kDuplicateKey, FindOne of nothing is kNotFound ("not found").
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "mongo/bulk.h"
#include "mongo/cursor.h"
#include "mongo/doc.h"
#include "mongo/index.h"

namespace mongo {

namespace detail {
struct Pool;
}

// Options of Find, FindOne and Iterate, set with chained calls:
//   coll.Find(filter, mongo::FindOptions().Sort(order).Limit(20))
// The options keep their own copies of sort and projection; copying options
// copies those too.
struct FindOptions {
  FindOptions() = default;
  FindOptions(const FindOptions& o)
      : sort(o.sort.Copy()),
        limit(o.limit),
        skip(o.skip),
        projection(o.projection.Copy()),
        batch_size(o.batch_size),
        max_time(o.max_time) {}
  FindOptions& operator=(const FindOptions& o) { return *this = FindOptions(o); }
  FindOptions(FindOptions&&) noexcept = default;
  FindOptions& operator=(FindOptions&&) noexcept = default;

  FindOptions& Sort(DocView value) { sort = Doc::CopyOf(value); return *this; }
  FindOptions& Limit(int64_t value) { limit = value; return *this; }
  FindOptions& Skip(int64_t value) { skip = value; return *this; }
  FindOptions& Projection(DocView value) { projection = Doc::CopyOf(value); return *this; }
  FindOptions& BatchSize(int32_t value) { batch_size = value; return *this; }
  FindOptions& MaxTime(std::chrono::milliseconds value) { max_time = value; return *this; }

  Doc sort;            // empty: natural order
  int64_t limit = 0;   // 0: no limit
  int64_t skip = 0;
  Doc projection;      // empty: whole documents
  int32_t batch_size = 0;  // 0: the server's default
  // The server's time for the whole read (maxTimeMS); past it the read fails
  // with the server's time-limit error. 0: only the client's time limit.
  std::chrono::milliseconds max_time{0};
};

// Options of FindOneAndUpdate:
//   coll.FindOneAndUpdate(filter, update, mongo::FindAndModifyOptions().Upsert())
struct FindAndModifyOptions {
  FindAndModifyOptions() = default;
  FindAndModifyOptions(const FindAndModifyOptions& o)
      : upsert(o.upsert), return_new(o.return_new), sort(o.sort.Copy()), projection(o.projection.Copy()) {}
  FindAndModifyOptions& operator=(const FindAndModifyOptions& o) { return *this = FindAndModifyOptions(o); }
  FindAndModifyOptions(FindAndModifyOptions&&) noexcept = default;
  FindAndModifyOptions& operator=(FindAndModifyOptions&&) noexcept = default;

  FindAndModifyOptions& Upsert(bool on = true) { upsert = on; return *this; }
  FindAndModifyOptions& ReturnNew(bool on = true) { return_new = on; return *this; }
  FindAndModifyOptions& Sort(DocView value) { sort = Doc::CopyOf(value); return *this; }
  FindAndModifyOptions& Projection(DocView value) { projection = Doc::CopyOf(value); return *this; }

  bool upsert = false;
  bool return_new = true;  // the document after the update (else before)
  Doc sort;
  Doc projection;
};

struct UpdateResult {
  int64_t matched = 0;
  int64_t modified = 0;
  int64_t upserted = 0;  // 1 when an upsert inserted
};

class Collection {
 public:
  Collection() = default;  // not connected: every call fails with kNotConnected
  Collection(std::shared_ptr<detail::Pool> pool, std::string database, std::string name);

  // The collection's name within its database ("common.channels").
  const std::string& name() const { return name_; }
  // Database name, a point, collection name.
  std::string FullName() const { return database_ + "." + name_; }

  base::Status InsertOne(DocView document) const;
  // Ordered: stops at the first failing document.
  base::Status InsertMany(std::span<const Doc> documents) const;

  // The first match (in sort order), or kNotFound.
  base::Result<Doc> FindOne(DocView filter, const FindOptions& options = FindOptions()) const;
  base::Result<std::vector<Doc>> Find(DocView filter, const FindOptions& options = FindOptions()) const;
  // The matches as a cursor, for reading in batches.
  base::Result<Cursor> Iterate(DocView filter, const FindOptions& options = FindOptions()) const;
  // The matches read with decode(DocView) -> base::Result<T> straight from
  // the driver's reply, without an owning copy of each document; the first
  // document that fails to decode fails the whole read with its error.
  template <class T, class Decode>
  base::Result<std::vector<T>> FindAs(DocView filter, Decode&& decode, const FindOptions& options = FindOptions()) const {
    auto cursor = Iterate(filter, options);
    if (!cursor) return std::unexpected(cursor.error());
    std::vector<T> out;
    for (;;) {
      auto next = cursor->Next();
      if (!next) return std::unexpected(next.error());
      if (!*next) return out;
      base::Result<T> one = decode(**next);
      if (!one) return std::unexpected(std::move(one.error()));
      out.push_back(std::move(*one));
    }
  }
  base::Result<int64_t> Count(DocView filter) const;
  // The distinct values of key among the matches, as an array document.
  base::Result<Doc> Distinct(std::string_view key, DocView filter) const;
  // Distinct for a key that holds strings (other values are skipped).
  base::Result<std::vector<std::string>> DistinctStrings(std::string_view key, DocView filter) const;

  // One atomic find-and-modify. With return_new the document after the update;
  // kNotFound when nothing matched and nothing was upserted.
  base::Result<Doc> FindOneAndUpdate(DocView filter, DocView update, const FindAndModifyOptions& options = FindAndModifyOptions()) const;

  // update holds operators ($set, $inc, ...).
  base::Result<UpdateResult> UpdateOne(DocView filter, DocView update) const;
  base::Result<UpdateResult> UpdateMany(DocView filter, DocView update) const;
  // Updates the first match, or inserts when nothing matches. update with
  // operators ($set, ...) is applied; a plain document replaces the match.
  base::Result<UpdateResult> Upsert(DocView filter, DocView update) const;
  base::Result<UpdateResult> ReplaceOne(DocView filter, DocView replacement) const;
  // The number of documents removed (0 or 1).
  base::Result<int64_t> DeleteOne(DocView filter) const;
  base::Result<int64_t> DeleteMany(DocView filter) const;
  // The operations in order, in one round trip; stops at the first failure.
  base::Result<BulkResult> BulkWrite(std::span<const BulkOp> operations) const;

  // Ensures the index: made when missing, an equal existing index is fine, one
  // with the same name or keys but other options is the server's error.
  base::Status CreateIndex(const Index& index) const;
  // The index descriptions as the server lists them.
  base::Result<std::vector<Doc>> ListIndexes() const;
  // Runs an aggregation pipeline (an array document) and returns every result.
  base::Result<std::vector<Doc>> Aggregate(DocView pipeline) const;

 private:
  std::shared_ptr<detail::Pool> pool_;
  std::string database_;
  std::string name_;
};

}  // namespace mongo
