// Moving and removing posts: the operations that change a log's positions,
// each under the log's exclusive post lock. A log's posts may be stored under
// either of its identifiers, so every shift covers both.
#include "model/log/post.h"
#include "model/log/stored.h"
#include "mongo/error.h"

namespace taldex::log {
namespace {

using internal::PostCollection;

base::Error Prefixed(const char* prefix, const base::Error& error) {
  return base::Error(prefix + error.message());
}

// {"$inc": {"position": by}}
mongo::Doc ShiftBy(int32_t by) {
  mongo::Builder update;
  update.Doc("$inc", [&](mongo::Builder& inc) { inc.Int32("position", by); });
  return std::move(update).Build();
}

// The identifiers of the post's log (PostLogIDs), read before its lock is
// taken: a post never changes its log, and one removed meanwhile is found
// missing when it is read again under the lock.
base::Result<std::vector<std::string>> LogIDsOfPost(const std::string& id) {
  auto post = internal::findPost(mongo::Filter("_id", id));
  if (!post) return base::Fail(post.error());
  return internal::PostLogIDs(post->LogID);
}

}  // namespace

base::Status Post::Move(int64_t target) {
  if (target < 1) return base::Fail(kInvalidPosition);
  auto log_ids = LogIDsOfPost(ID);
  if (!log_ids) return base::Fail(log_ids.error());
  auto positions = internal::PostLocks().Lock(internal::PostLockKey(*log_ids));

  // The caller's copy may predate the lock; the stored position counts.
  auto stored = internal::findPost(mongo::Filter("_id", ID), internal::UnderPostLock());
  if (!stored) return base::Fail(stored.error());
  const int64_t current = stored->Position;

  if (target > 1) {
    mongo::Builder at_target;
    at_target.In("logId", *log_ids);
    at_target.Int("position", target);
    auto occupant = internal::findPost(std::move(at_target).Build(), internal::UnderPostLock());
    if (!occupant) {
      if (occupant.error().Is(mongo::kNotFound)) return base::Fail(kNoPostAtPosition);
      return base::Fail(occupant.error());
    }
  }

  if (target != current) {
    // Earlier: the posts from target up to just before the post move one
    // place later. Later: the posts after it up to target move one earlier.
    const bool earlier = target < current;
    mongo::Builder between;
    between.In("logId", *log_ids);
    between.Array("$and", [&](mongo::ArrayBuilder& both) {
      both.Doc([&](mongo::Builder& b) {
        b.Doc("position", [&](mongo::Builder& c) { earlier ? c.Int("$gte", target) : c.Int("$gt", current); });
      });
      both.Doc([&](mongo::Builder& b) {
        b.Doc("position", [&](mongo::Builder& c) { earlier ? c.Int("$lt", current) : c.Int("$lte", target); });
      });
    });
    auto shifted = PostCollection().UpdateMany(std::move(between).Build(), ShiftBy(earlier ? 1 : -1));
    if (!shifted) return base::Fail(Prefixed("moving others: ", shifted.error()));
  }

  mongo::Builder set;
  set.Doc("$set", [&](mongo::Builder& s) { s.Int("position", target); });
  auto moved = PostCollection().UpdateOne(mongo::Filter("_id", ID), std::move(set).Build());
  if (!moved) return base::Fail(Prefixed("moving: ", moved.error()));
  if (moved->matched == 0) return base::Fail(Prefixed("moving: ", base::Error(mongo::kNotFound)));

  *this = std::move(*stored);
  Position = target;
  return base::Ok();
}

base::Result<Post> RemovePost(const std::string& id) {
  auto log_ids = LogIDsOfPost(id);
  if (!log_ids) return base::Fail(log_ids.error());
  auto positions = internal::PostLocks().Lock(internal::PostLockKey(*log_ids));
  auto post = internal::findPost(mongo::Filter("_id", id), internal::UnderPostLock());
  if (!post) return post;

  auto removed = PostCollection().DeleteOne(mongo::Filter("_id", id));
  if (!removed) return base::Fail(removed.error());
  if (*removed == 0) return base::Fail(mongo::kNotFound);

  mongo::Builder after;
  after.In("logId", *log_ids);
  after.Doc("position", [&](mongo::Builder& c) { c.Int("$gt", post->Position); });
  if (auto closed = PostCollection().UpdateMany(std::move(after).Build(), ShiftBy(-1)); !closed) {
    return base::Fail(closed.error());
  }
  return post;
}

}  // namespace taldex::log
