// Logs: the records of play sessions, one per session held in a channel.
//
// A log has two identifiers, both accepted wherever a log is looked up: the
// long one made by MakeLogID from its date and channel, and the short one, "L"
// and the value of the counter auto_increment.Log. Its posts (post.h) refer to
// it by the short one; posts stored by the earlier server may carry the long
// one, and every operation here treats both alike.
//
// Stored layout, collection "scrivo3.logs", keys in this order:
//   _id           string            ID
//   shortId       string            ShortID (unique index)
//   date          UTC datetime (ms) Date
//   channel       string            Channel
//   title         string            Title, left out when empty
//   event         string            Event, left out when empty
//   description   string            Description, left out when empty
//   open          bool              Open
//   characterIds  array of strings  CharacterIDs, written by the derivation only
//
// Operations return copies; a method changes its record only after the
// database accepted the write. Errors of the database pass up unchanged ("not
// found" for a look-up that finds nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/time.h"

namespace taldex::log {

struct Post;

struct Log {
  std::string ID;
  std::string ShortID;
  base::Time Date;
  std::string Channel;
  std::string Title;
  std::string Event;
  std::string Description;
  bool Open = false;
  std::vector<std::string> CharacterIDs;

  // Sets each given field that differs from the record with one $set; writes
  // nothing when none differs. An empty string clears its field.
  base::Status Edit(const std::optional<std::string>& title, const std::optional<std::string>& event,
                    const std::optional<std::string>& description, std::optional<bool> open);
  // Deletes every post that refers to the log by either identifier, then the
  // log, under the log's exclusive post lock, so no addition racing it leaves
  // a post without a log, and a failure leaves the log for a retry.
  base::Status Remove() const;

  // The log's posts in position order (stable: equal positions keep the
  // database's order). Non-empty kinds are lower-cased and select posts whose
  // stored kind equals one of them exactly.
  base::Result<std::vector<Post>> Posts(const std::vector<std::string>& kinds = {}) const;
  // Appends a post: the next position of the log's counter next_post_id.<ShortID>.
  // "Missing/empty parameters" when kind, nick or text is empty, "not found"
  // when the log has been removed meanwhile (no position used either way).
  base::Result<Post> NewPost(const base::Time& time, const std::string& kind, const std::string& nick,
                             const std::string& text) const;

  // Derives the log's characters from its posts and stores them; on success
  // CharacterIDs holds the new list (see derivation.h).
  base::Status UpdateCharacters();

  friend bool operator==(const Log&, const Log&) = default;
};

// Creates a log: draws the short identifier, makes sure the channel exists
// (creating it with its logged flag equal to open) and inserts the record with
// no characters. A second log of the same channel in the same millisecond fails
// with the database's duplicate-key error.
base::Result<Log> New(const base::Time& date, const std::string& channel, const std::string& title,
                      const std::string& event, const std::string& description, bool open);
// The log with that long or short identifier.
base::Result<Log> FindID(const std::string& id);
// Logs newest first; limit 0 means all.
base::Result<std::vector<Log>> List(int64_t limit);
// Logs newest first that match every given condition: a full-text search over
// the posts' text (needs the database's text search), channels, every one of
// the character IDs, events, and open when true (false sets no condition).
// Empty lists and an empty search add nothing. Takes no post lock.
base::Result<std::vector<Log>> ListSearch(const std::string& search, const std::vector<std::string>& channels,
                                          const std::vector<std::string>& characters,
                                          const std::vector<std::string>& events, bool open, int64_t limit);

// The long identifier: the date in UTC as 2018-03-04_200512, the milliseconds
// as three digits, "_" and the channel name without its first character, e.g.
// 2018-03-04_200512345_tavern for 20:05:12.345 UTC in #tavern.
std::string MakeLogID(const base::Time& date, std::string_view channel);

// Registers the set-up functions of "scrivo3.logs", "scrivo3.posts" and
// "scrivo3.unknown_nicks" with the store, in that order (idempotent);
// server::RegisterAll calls it in the fixed order.
void Register();

}  // namespace taldex::log
