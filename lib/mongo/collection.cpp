/*
 * Runs reads, writes and index commands on one collection through the MongoDB C driver. An
 * operation first checks that there is a pool, leases a client from it, opens a driver handle for
 * the database and collection names, makes the driver call, and turns a bson_error_t into an error
 * or the reply into a result. Operations that finish in one driver call keep the lease in a local
 * until they return. Those that read through a Cursor move lease, collection and driver cursor
 * into a CursorState instead, so the client stays leased while the cursor is read.
 */
#include "mongo/collection.h"

#include "mongo/builder.h"
#include "mongo/cursor_state.h"
#include "mongo/error.h"
#include "mongo/internal.h"

namespace mongo {

namespace {

// A missing key and a value that does not read as an integer both count as 0, so callers can ask
// for counters the driver leaves out of a reply. A 0 therefore does not prove that the field was
// there.
int64_t ReplyCount(DocView reply, std::string_view key) {
  auto element = reply.Find(key);
  if (!element) return 0;
  auto value = element->AsInt();
  return value ? *value : 0;
}

// The three counts are separate: setting a field to the value it already has gives matched 1,
// modified 0, while an upsert that inserts gives matched 0, modified 0, upserted 1.
UpdateResult ToUpdateResult(DocView reply) {
  return UpdateResult{ReplyCount(reply, "matchedCount"), ReplyCount(reply, "modifiedCount"),
                      ReplyCount(reply, "upsertedCount")};
}

// An update made of operators ($set, $inc, ...) rather than a replacement.
bool IsOperatorUpdate(DocView update) {
  // Only the first key decides: {$set: {a: 1}} is an operator update, {a: 1} is a replacement, and
  // so is the empty document, which has no first key.
  auto it = update.begin();
  return it != update.end() && (*it).key().starts_with('$');
}

// Writes only the options that are set, so an empty sort or a zero number leaves the server's
// default in force. The limit is a parameter of its own because FindOne needs 1 whatever
// options.limit says; a limit of 0 or less is left out and means no limit.
Doc FindOpts(const FindOptions& options, int64_t limit) {
  Builder b;
  if (!options.sort.view().empty()) b.Doc("sort", options.sort);
  if (!options.projection.view().empty()) b.Doc("projection", options.projection);
  if (options.skip > 0) b.Int64("skip", options.skip);
  if (limit > 0) b.Int64("limit", limit);
  if (options.batch_size > 0) b.Int32("batchSize", options.batch_size);
  if (options.max_time.count() > 0) b.Int64("maxTimeMS", options.max_time.count());
  return std::move(b).Build();
}

Doc UpsertOpts(bool upsert) {
  Builder b;
  if (upsert) b.Bool("upsert", true);
  return std::move(b).Build();
}

// Builds one entry of the createIndexes command's "indexes" array. Optional settings appear only
// when they are set.
Doc IndexSpec(const Index& index) {
  Builder b;
  b.Doc("key", [&](Builder& key) {
    // The order of index.keys is kept, since it is part of what a compound index means: {a: 1, b:
    // 1} serves other queries than {b: 1, a: 1}. For a text index each field gets the value "text"
    // and its direction is not used.
    for (const auto& k : index.keys) {
      if (index.text) {
        key.Str(k.field, "text");
      } else {
        key.Int32(k.field, k.direction);
      }
    }
  });
  // Always written, because the server requires a name in each index specification.
  b.Str("name", index.EffectiveName());
  if (index.unique) b.Bool("unique", true);
  if (index.drop_dups) b.Bool("dropDups", true);
  if (index.sparse) b.Bool("sparse", true);
  if (!index.weights.empty()) {
    b.Doc("weights", [&](Builder& weights) {
      for (const auto& [field, weight] : index.weights) weights.Int32(field, weight);
    });
  }
  if (!index.default_language.empty()) b.Str("default_language", index.default_language);
  // Tests for presence, not for a nonzero value: an expiry of 0 seconds is a valid setting and is
  // written.
  if (index.expire_after_seconds) b.Int32("expireAfterSeconds", *index.expire_after_seconds);
  return std::move(b).Build();
}

}  // namespace

Collection::Collection(std::shared_ptr<detail::Pool> pool, std::string database, std::string name)
    : pool_(std::move(pool)), database_(std::move(database)), name_(std::move(name)) {}

// Returns kNotConnected from the calling method when the collection came from a Client or Database
// that was never connected. It must stand before any use of *pool_, which would otherwise
// dereference null.
#define TALDEX_MONGO_REQUIRE_POOL() \
  if (!pool_) return base::Fail(kNotConnected)

base::Status Collection::InsertOne(DocView document) const {
  TALDEX_MONGO_REQUIRE_POOL();
  // The lease can come back empty even though the pool exists, hence the second check. coll is
  // declared after lease so that it is destroyed first, while the client is still held; the other
  // methods depend on the same order.
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef doc(document);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_insert_one(coll.get(), doc.get(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return base::Ok();
}

base::Status Collection::InsertMany(std::span<const Doc> documents) const {
  TALDEX_MONGO_REQUIRE_POOL();
  // An insert command needs at least one document, so an empty list succeeds without contacting
  // the server. The pool check comes first, so an unconnected collection fails even for an empty
  // list.
  if (documents.empty()) return base::Ok();
  // A plain array: the driver's bson_t carries an alignment attribute that
  // containers of its pointers would drop.
  auto pointers = std::make_unique<const bson_t*[]>(documents.size());
  // Only pointers are gathered; the documents stay owned by the caller and must live until the
  // driver call returns.
  for (size_t i = 0; i < documents.size(); ++i) pointers[i] = documents[i].bson();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::Reply reply;
  bson_error_t error;
  // Without options the insert is ordered: it stops at the first document that fails, and those
  // before it stay stored although the method returns an error.
  if (!mongoc_collection_insert_many(coll.get(), pointers.get(), documents.size(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return base::Ok();
}

// The driver sends the query when the cursor is first advanced, so a Cursor returned from here
// does not yet mean that the server accepted the filter; such an error shows up while reading.
base::Result<Cursor> Collection::Iterate(DocView filter, const FindOptions& options) const {
  TALDEX_MONGO_REQUIRE_POOL();
  auto state = std::make_unique<detail::CursorState>(pool_, detail::Lease(*pool_));
  if (!state->lease) return base::Fail(kNotConnected);
  state->collection = mongoc_client_get_collection(state->lease.get(), database_.c_str(), name_.c_str());
  detail::BsonRef query(filter);
  // query and opts end with this method while the cursor lives on; that works because the driver
  // copies both into the cursor.
  Doc opts = FindOpts(options, options.limit);
  state->cursor = mongoc_collection_find_with_opts(state->collection, query.get(), opts.bson(), nullptr);
  return Cursor(std::move(state));
}

// Reads every match into memory, so options.limit is the only bound on the size of the result.
base::Result<std::vector<Doc>> Collection::Find(DocView filter, const FindOptions& options) const {
  auto cursor = Iterate(filter, options);
  if (!cursor) return std::unexpected(cursor.error());
  return cursor->All();
}

base::Result<Doc> Collection::FindOne(DocView filter, const FindOptions& options) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter);
  Doc opts = FindOpts(options, 1);
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll.get(), query.get(), opts.bson(), nullptr);
  const bson_t* document = nullptr;
  // Starts as kNotFound, which remains the answer when the cursor yields no document and reports
  // no error.
  base::Result<Doc> out = base::Fail(kNotFound);
  if (mongoc_cursor_next(cursor, &document)) {
    // The driver owns the document only until the cursor moves or is destroyed, so it is copied
    // before the destroy below. There is no early return in between, so the cursor is released on
    // each path.
    out = Doc::Adopt(bson_copy(document));
  } else if (bson_error_t error; mongoc_cursor_error(cursor, &error)) {
    out = std::unexpected(detail::FromBsonError(error));
  }
  mongoc_cursor_destroy(cursor);
  return out;
}

base::Result<int64_t> Collection::Count(DocView filter) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter);
  detail::Reply reply;
  bson_error_t error;
  // Counts the matching documents themselves rather than using the collection's estimated size.
  // The driver reports failure as a negative count, so 0 is a valid answer.
  const int64_t count = mongoc_collection_count_documents(coll.get(), query.get(), nullptr, nullptr, reply.out(), &error);
  if (count < 0) return std::unexpected(detail::FromBsonError(error));
  return count;
}

base::Result<Doc> Collection::Distinct(std::string_view key, DocView filter) const {
  TALDEX_MONGO_REQUIRE_POOL();
  Builder command;
  // The command name must be the first key of a command document, so "distinct" has to be appended
  // before the others.
  command.Str("distinct", name_).Str("key", key).Doc("query", filter);
  Doc cmd = std::move(command).Build();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_read_command_with_opts(coll.get(), cmd.bson(), nullptr, nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  auto values = reply.view().GetArray("values");
  if (!values) return std::unexpected(values.error());
  // The array lies inside the reply, which ends with this method, so the caller gets a copy. As a
  // BSON array its keys are "0", "1" and so on.
  return Doc::CopyOf(*values);
}

base::Result<std::vector<std::string>> Collection::DistinctStrings(std::string_view key, DocView filter) const {
  auto values = Distinct(key, filter);
  if (!values) return std::unexpected(values.error());
  std::vector<std::string> out;
  for (Element value : values->view()) {
    // Values that are not strings are skipped without an error: ["a", 5, null] gives ["a"].
    if (auto text = value.AsString()) out.push_back(std::move(*text));
  }
  return out;
}

base::Result<Doc> Collection::FindOneAndUpdate(DocView filter, DocView update,
                                               const FindAndModifyOptions& options) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter);
  detail::BsonRef change(update);
  mongoc_find_and_modify_opts_t* opts = mongoc_find_and_modify_opts_new();
  mongoc_find_and_modify_opts_set_update(opts, change.get());
  int flags = MONGOC_FIND_AND_MODIFY_NONE;
  if (options.upsert) flags |= MONGOC_FIND_AND_MODIFY_UPSERT;
  if (options.return_new) flags |= MONGOC_FIND_AND_MODIFY_RETURN_NEW;
  mongoc_find_and_modify_opts_set_flags(opts, static_cast<mongoc_find_and_modify_flags_t>(flags));
  if (!options.sort.view().empty()) mongoc_find_and_modify_opts_set_sort(opts, options.sort.bson());
  if (!options.projection.view().empty()) mongoc_find_and_modify_opts_set_fields(opts, options.projection.bson());
  detail::Reply reply;
  bson_error_t error;
  const bool ok = mongoc_collection_find_and_modify_with_opts(coll.get(), query.get(), opts, reply.out(), &error);
  mongoc_find_and_modify_opts_destroy(opts);
  if (!ok) return std::unexpected(detail::FromBsonError(error));
  // The value is the document before the change unless return_new is set. An upsert that inserts
  // without return_new therefore has no earlier document to give, and ends in kNotFound even
  // though the write took place.
  auto value = reply.view().GetDoc("value");
  if (!value) return base::Fail(kNotFound);  // null: nothing matched
  return Doc::CopyOf(*value);
}

// The driver accepts only operator updates here and refuses a plain document. A filter that
// matches nothing is no error; it gives matched 0.
base::Result<UpdateResult> Collection::UpdateOne(DocView filter, DocView update) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter), change(update);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_update_one(coll.get(), query.get(), change.get(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return ToUpdateResult(reply.view());
}

base::Result<UpdateResult> Collection::UpdateMany(DocView filter, DocView update) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter), change(update);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_update_many(coll.get(), query.get(), change.get(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return ToUpdateResult(reply.view());
}

// Picks the driver call by the shape of update, since update_one refuses plain documents and
// replace_one refuses operators.
base::Result<UpdateResult> Collection::Upsert(DocView filter, DocView update) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter), change(update);
  Doc opts = UpsertOpts(true);
  detail::Reply reply;
  bson_error_t error;
  const bool ok = IsOperatorUpdate(update)
                      ? mongoc_collection_update_one(coll.get(), query.get(), change.get(), opts.bson(), reply.out(), &error)
                      : mongoc_collection_replace_one(coll.get(), query.get(), change.get(), opts.bson(), reply.out(), &error);
  if (!ok) return std::unexpected(detail::FromBsonError(error));
  return ToUpdateResult(reply.view());
}

// Replaces the whole first match except its _id and inserts nothing when there is no match; Upsert
// is the method for that.
base::Result<UpdateResult> Collection::ReplaceOne(DocView filter, DocView replacement) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter), doc(replacement);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_replace_one(coll.get(), query.get(), doc.get(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return ToUpdateResult(reply.view());
}

base::Result<int64_t> Collection::DeleteOne(DocView filter) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_delete_one(coll.get(), query.get(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return ReplyCount(reply.view(), "deletedCount");
}

// An empty filter matches every document and so empties the collection, while its indexes remain.
base::Result<int64_t> Collection::DeleteMany(DocView filter) const {
  TALDEX_MONGO_REQUIRE_POOL();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::BsonRef query(filter);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_delete_many(coll.get(), query.get(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return ReplyCount(reply.view(), "deletedCount");
}

// Queues the operations in the driver and then sends them in order. If one fails at the server,
// those after it are not run, those before it stay applied, and the caller gets the error without
// any counts.
base::Result<BulkResult> Collection::BulkWrite(std::span<const BulkOp> operations) const {
  TALDEX_MONGO_REQUIRE_POOL();
  if (operations.empty()) return BulkResult{};
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  Builder ordered;
  ordered.Bool("ordered", true);
  Doc bulk_opts = std::move(ordered).Build();
  Doc upsert_opts = UpsertOpts(true);
  mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(coll.get(), bulk_opts.bson());
  bson_error_t error;
  bool ok = true;
  for (const auto& op : operations) {
    const bson_t* filter = op.filter.bson();
    const bson_t* document = op.document.bson();
    switch (op.kind) {
      case BulkOp::Kind::kInsert:
        ok = mongoc_bulk_operation_insert_with_opts(bulk, document, nullptr, &error);
        break;
      case BulkOp::Kind::kUpdateOne:
        ok = mongoc_bulk_operation_update_one_with_opts(bulk, filter, document, nullptr, &error);
        break;
      case BulkOp::Kind::kUpdateMany:
        ok = mongoc_bulk_operation_update_many_with_opts(bulk, filter, document, nullptr, &error);
        break;
      case BulkOp::Kind::kUpsert:
        ok = IsOperatorUpdate(op.document)
                 ? mongoc_bulk_operation_update_one_with_opts(bulk, filter, document, upsert_opts.bson(), &error)
                 : mongoc_bulk_operation_replace_one_with_opts(bulk, filter, document, upsert_opts.bson(), &error);
        break;
      case BulkOp::Kind::kDeleteOne:
        ok = mongoc_bulk_operation_remove_one_with_opts(bulk, filter, nullptr, &error);
        break;
      case BulkOp::Kind::kDeleteMany:
        ok = mongoc_bulk_operation_remove_many_with_opts(bulk, filter, nullptr, &error);
        break;
    }
    // An operation the driver refuses while queuing ends the loop with its error; execute is then
    // skipped, so none of the operations reach the server.
    if (!ok) break;
  }
  detail::Reply reply;
  // Execute returns a server id rather than a bool, with 0 for failure. The bulk is destroyed
  // before ok is tested so that success and failure both free it.
  if (ok) ok = mongoc_bulk_operation_execute(bulk, reply.out(), &error) != 0;
  mongoc_bulk_operation_destroy(bulk);
  if (!ok) return std::unexpected(detail::FromBsonError(error));
  DocView r = reply.view();
  return BulkResult{ReplyCount(r, "nInserted"), ReplyCount(r, "nMatched"), ReplyCount(r, "nModified"),
                    ReplyCount(r, "nUpserted"), ReplyCount(r, "nRemoved")};
}

base::Status Collection::CreateIndex(const Index& index) const {
  TALDEX_MONGO_REQUIRE_POOL();
  if (index.keys.empty()) return base::Fail("an index needs at least one key");
  Doc spec = IndexSpec(index);
  Builder command;
  command.Str("createIndexes", name_).Array("indexes", [&](ArrayBuilder& indexes) { indexes.Doc(spec); });
  Doc cmd = std::move(command).Build();
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::CollectionRef coll(lease, database_, name_);
  detail::Reply reply;
  bson_error_t error;
  if (!mongoc_collection_write_command_with_opts(coll.get(), cmd.bson(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return base::Ok();
}

// Goes through a CursorState like Iterate, but the temporary Cursor is drained here, so the leased
// client is not held after the return.
base::Result<std::vector<Doc>> Collection::ListIndexes() const {
  TALDEX_MONGO_REQUIRE_POOL();
  auto state = std::make_unique<detail::CursorState>(pool_, detail::Lease(*pool_));
  if (!state->lease) return base::Fail(kNotConnected);
  state->collection = mongoc_client_get_collection(state->lease.get(), database_.c_str(), name_.c_str());
  state->cursor = mongoc_collection_find_indexes_with_opts(state->collection, nullptr);
  return Cursor(std::move(state)).All();
}

// The driver takes the pipeline either as a BSON array of stages or as a document with a
// "pipeline" array. All results are collected before returning, and an error in a stage comes out
// of All().
base::Result<std::vector<Doc>> Collection::Aggregate(DocView pipeline) const {
  TALDEX_MONGO_REQUIRE_POOL();
  auto state = std::make_unique<detail::CursorState>(pool_, detail::Lease(*pool_));
  if (!state->lease) return base::Fail(kNotConnected);
  state->collection = mongoc_client_get_collection(state->lease.get(), database_.c_str(), name_.c_str());
  detail::BsonRef stages(pipeline);
  state->cursor = mongoc_collection_aggregate(state->collection, MONGOC_QUERY_NONE, stages.get(), nullptr, nullptr);
  return Cursor(std::move(state)).All();
}

#undef TALDEX_MONGO_REQUIRE_POOL

}  // namespace mongo
