/*
 * Translates logs and posts to and from their documents and runs the look-ups the rest of the
 * package builds on. The find and list functions pass what they read through the decoders, so a
 * document that does not decode makes the read fail; iterLogs hands out a bare cursor instead.
 * PostLogIDs links a log to its posts, and its result also supplies the key of the post lock.
 */
#include "model/log/stored.h"

#include <unordered_set>

#include "mongo/error.h"
#include "mongo/fields.h"

namespace taldex::log::internal {
// An empty title, event or description is left out of the document; DecodeLog treats these keys as
// optional, so such a log can be read back.
mongo::Doc EncodeLog(const Log& log) {
  mongo::Builder doc;
  doc.Str("_id", log.ID)
      .Str("shortId", log.ShortID)
      .Time("date", log.Date)
      .Str("channel", log.Channel)
      .Str("title", log.Title, mongo::Empty::kOmit)
      .Str("event", log.Event, mongo::Empty::kOmit)
      .Str("description", log.Description, mongo::Empty::kOmit)
      .Bool("open", log.Open)
      .Strings("characterIds", log.CharacterIDs);
  return std::move(doc).Build();
}

base::Result<Log> DecodeLog(mongo::DocView doc) {
  Log log;
  mongo::FieldReader read(doc);
  read.Required("_id", log.ID)
      .Optional("shortId", log.ShortID)
      .Optional("date", log.Date)
      .Optional("channel", log.Channel)
      .Optional("title", log.Title)
      .Optional("event", log.Event)
      .Optional("description", log.Description)
      .Optional("open", log.Open)
      .Optional("characterIds", log.CharacterIDs);
  // The status is checked once, after the whole chain of reads, so a partly filled log is never
  // returned.
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return log;
}

mongo::Doc EncodePost(const Post& post) {
  mongo::Builder doc;
  doc.Str("_id", post.ID)
      .Str("logId", post.LogID)
      .Time("time", post.Time)
      .Str("kind", post.Kind)
      .Str("nick", post.Nick)
      .Str("text", post.Text)
      .Int("position", post.Position);
  return std::move(doc).Build();
}

base::Result<Post> DecodePost(mongo::DocView doc) {
  Post post;
  mongo::FieldReader read(doc);
  // Only the identifier must be present, so older or incomplete posts can still be read.
  read.Required("_id", post.ID)
      .Optional("logId", post.LogID)
      .Optional("time", post.Time)
      .Optional("kind", post.Kind)
      .Optional("nick", post.Nick)
      .Optional("text", post.Text)
      .Optional("position", post.Position);
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return post;
}

base::Result<Log> findLog(mongo::DocView filter, const mongo::FindOptions& options) {
  auto doc = LogCollection().FindOne(filter, options);
  if (!doc) return base::Fail(doc.error());
  return DecodeLog(*doc);
}

namespace {
// Sorts by falling date; a limit of 0 means no limit.
mongo::FindOptions NewestFirst(int64_t limit) {
  mongo::Builder sort;
  sort.Int32("date", -1);
  mongo::FindOptions options;
  options.Sort(std::move(sort).Build()).Limit(limit);
  return options;
}
}  // namespace

// The limit applies to what the database returns, before repeats are dropped, so the result may be
// shorter: with limit 3 and the logs A, A, B found, the caller gets A, B.
base::Result<std::vector<Log>> listLog(mongo::DocView filter, int64_t limit) {
  auto found = LogCollection().FindAs<Log>(filter, DecodeLog, NewestFirst(limit));
  if (!found) return base::Fail(found.error());
  std::vector<Log> logs;
  logs.reserve(found->size());
  // A query over the characterIds index may yield a log once per matching ID.
  std::unordered_set<std::string> seen;
  seen.reserve(found->size());
  // The set keeps its own copy of the ID, so the log can be moved afterwards. The first occurrence
  // stays, which preserves the order by date.
  for (Log& log : *found)
    if (seen.insert(log.ID).second) logs.push_back(std::move(log));
  return logs;
}

// Unlike listLog, this neither decodes the documents nor drops repeats; both are left to whoever
// walks the cursor.
base::Result<mongo::Cursor> iterLogs(mongo::DocView filter, int64_t limit) {
  mongo::FindOptions options = NewestFirst(limit);
  options.BatchSize(8);
  return LogCollection().Iterate(filter, options);
}

base::Result<Post> findPost(mongo::DocView filter, const mongo::FindOptions& options) {
  auto doc = PostCollection().FindOne(filter, options);
  if (!doc) return base::Fail(doc.error());
  return DecodePost(*doc);
}

base::Result<std::vector<Post>> listPosts(mongo::DocView filter, const mongo::FindOptions& options) {
  return PostCollection().FindAs<Post>(filter, DecodePost, options);
}

mongo::FindOptions UnderPostLock() {
  mongo::FindOptions options;
  options.MaxTime(kPostLockReadTime);
  return options;
}

// Accepts either identifier of a log. For a log with long identifier L and short identifier s,
// both L and s give {L, s}, so callers starting from either one reach the same lock and the same
// posts.
base::Result<std::vector<std::string>> PostLogIDs(const std::string& id) {
  mongo::Builder filter;
  filter.Array("$or", [&](mongo::ArrayBuilder& any) {
    any.Doc([&](mongo::Builder& b) { b.Str("_id", id); });
    any.Doc([&](mongo::Builder& b) { b.Str("shortId", id); });
  });
  auto log = findLog(std::move(filter).Build());
  if (!log) {
    // Posts whose log is gone still form an order of their own.
    if (log.error().Is(mongo::kNotFound)) return std::vector<std::string>{id};
    return base::Fail(log.error());
  }
  return PostLogIDs(*log);
}

std::vector<std::string> PostLogIDs(const Log& log) {
  // The long identifier must stay first: PostLockKey takes the front element, and Log::Posts and
  // Log::NewPost lock ID directly. Another order would split one log's operations over two locks.
  std::vector<std::string> ids{log.ID};
  if (!log.ShortID.empty() && log.ShortID != log.ID) ids.push_back(log.ShortID);
  return ids;
}

}  // namespace taldex::log::internal
