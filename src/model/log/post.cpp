/*
 * Lists, adds, edits and looks up posts through the helpers in stored.h. Listing and adding hold
 * the log's post lock in shared mode from before their first read until they return. Editing and
 * the look-ups by post identifier take no lock, since they neither change nor depend on positions.
 * A new post is stored under the log's short identifier, while listing matches both identifiers.
 */
#include "model/log/post.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "model/counter/counter.h"
#include "model/log/log.h"
#include "model/log/stored.h"
#include "mongo/error.h"

namespace taldex::log {
namespace {

using internal::PostCollection;

// Lower case, code point by code point (ill-formed bytes are kept).
std::string ToLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t pos = 0; pos < length;) {
    const int32_t start = pos;
    UChar32 c = 0;
    // U8_NEXT moves pos past the sequence it read and makes c negative when that is ill-formed, so
    // pos - start is the length of the bytes to keep.
    U8_NEXT(bytes, pos, length, c);
    if (c < 0) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t size = 0;
    // The macro checks no bounds; U8_MAX_LENGTH bytes hold any code point. The lower case can be
    // longer than its source: U+023A takes two bytes, its lower case U+2C65 three, so out may
    // outgrow the reserved size.
    U8_APPEND_UNSAFE(buffer, size, u_tolower(c));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  }
  return out;
}

}  // namespace

base::Result<std::vector<Post>> Log::Posts(const std::vector<std::string>& kinds) const {
  // Must be the key PostLockKey gives to Move and RemovePost, the log's long identifier; with
  // another key, listing would not exclude them.
  auto positions = internal::PostLocks().LockShared(ID);
  mongo::Builder filter;
  filter.In("logId", internal::PostLogIDs(*this));
  // With no kinds given the condition is left out, and posts of every kind are listed.
  if (!kinds.empty()) {
    std::vector<std::string> lowered;
    lowered.reserve(kinds.size());
    for (const std::string& kind : kinds) lowered.push_back(ToLower(kind));
    filter.In("kind", lowered);
  }
  auto posts = internal::listPosts(std::move(filter).Build(), internal::UnderPostLock());
  if (!posts) return posts;
  // Posts are mostly stored in the order of their positions already; sorting
  // moves every post even then.
  if (!std::ranges::is_sorted(*posts, {}, &Post::Position)) std::ranges::stable_sort(*posts, {}, &Post::Position);
  return posts;
}

base::Result<Post> Log::NewPost(const base::Time& time, const std::string& kind, const std::string& nick,
                                const std::string& text) const {
  if (kind.empty() || nick.empty() || text.empty()) return base::Fail(kMissingParameters);
  auto positions = internal::PostLocks().LockShared(ID);
  // The log may have been removed since the caller found it; its removal
  // holds the lock exclusively, so it cannot happen between here and the insert.
  if (auto exists = internal::findLog(mongo::Filter("_id", ID), internal::UnderPostLock()); !exists) {
    return base::Fail(exists.error());
  }
  // Taken after the log is found, so an addition to a missing log uses up no position. If the
  // insert then fails, the number stays used and leaves a gap.
  auto position = counter::Next("next_post_id", ShortID);
  if (!position) return base::Fail(position.error());
  Post post{MakePostID(time), ShortID, time, kind, nick, text, *position};
  if (auto inserted = PostCollection().InsertOne(internal::EncodePost(post)); !inserted) return base::Fail(inserted.error());
  return post;
}

base::Status Post::Edit(const std::optional<base::Time>& time, const std::optional<std::string>& kind,
                        const std::optional<std::string>& nick, const std::optional<std::string>& text) {
  Post edited = *this;
  mongo::Builder set;
  bool changed = false;
  if (time && !time->IsZero() && !time->SameInstant(Time)) {
    set.Time("time", edited.Time = *time);
    changed = true;
  }
  // The tuples hold references into edited, so assigning to field below changes edited itself
  // while the same value goes into the $set.
  const std::tuple<const char*, const std::optional<std::string>&, std::string&> fields[] = {
      {"kind", kind, edited.Kind}, {"nick", nick, edited.Nick}, {"text", text, edited.Text}};
  for (const auto& [key, value, field] : fields) {
    if (!value || value->empty() || *value == field) continue;
    set.Str(key, field = *value);
    changed = true;
  }
  if (!changed) return base::Ok();

  mongo::Builder update;
  update.Doc("$set", set.view());
  auto result = PostCollection().UpdateOne(mongo::Filter("_id", ID), std::move(update).Build());
  if (!result) return base::Fail(result.error());
  // matched counts the posts the filter found, changed or not, so zero means the post is gone. The
  // record then keeps its old values.
  if (result->matched == 0) return base::Fail(mongo::kNotFound);
  *this = std::move(edited);
  return base::Ok();
}

base::Result<Post> FindPostID(const std::string& id) { return internal::findPost(mongo::Filter("_id", id)); }

base::Result<std::vector<Post>> ListPostIDs(const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<Post>{};
  mongo::Builder filter;
  filter.In("_id", ids);
  return internal::listPosts(std::move(filter).Build());
}

}  // namespace taldex::log
