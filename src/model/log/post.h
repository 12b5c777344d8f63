// Posts: the entries of a log, kept in an explicit order by 1-based positions.
//
// Stored layout, collection "scrivo3.posts", keys in this order:
//   _id       string            ID (MakePostID)
//   logId     string            LogID: the log's short identifier (the earlier
//                               server also stored long ones; both are read)
//   time      UTC datetime (ms) Time
//   kind      string            Kind
//   nick      string            Nick
//   text      string            Text
//   position  int32, or int64 beyond 32 bits   Position
//
// Positions are guarded by one post lock per log: listing and adding hold it
// shared, moving and removing posts (and removing a log with its posts) hold
// it exclusively, so a listing never sees a half-shifted order and no post is
// added to a log being removed. Work on one log never waits for another's.
// The lock is fair: a move or removal waits for the holders already inside,
// not for every later reader. After any sequence of successful additions,
// moves and removals the positions of a log are distinct. Removals close the
// gap, but the log's position counter never goes back, so the next addition
// may leave a gap at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/time.h"

namespace taldex::log {

inline constexpr base::ErrorKind kMissingParameters{"Missing/empty parameters"};
inline constexpr base::ErrorKind kInvalidPosition{"Invalid position"};
inline constexpr base::ErrorKind kNoPostAtPosition{"No post found at the position"};

// The database's time for one read made under a log's post lock (its posts,
// the post being moved or removed, the log an addition goes to); past it the
// read fails with the database's time-limit error and the lock is free again.
inline constexpr std::chrono::milliseconds kPostLockReadTime{10'000};

struct Post {
  std::string ID;
  std::string LogID;
  base::Time Time;
  std::string Kind;
  std::string Nick;
  std::string Text;
  int64_t Position = 0;

  // Sets the given fields that differ with one $set: a time that is not the
  // zero time and a different instant; kind, nick and text when not empty.
  // Writes nothing when nothing differs. Never changes positions; no lock.
  base::Status Edit(const std::optional<base::Time>& time, const std::optional<std::string>& kind,
                    const std::optional<std::string>& nick, const std::optional<std::string>& text);
  // Moves the post to position target of its log, shifting the posts between
  // in one update. "Invalid position" below 1; "No post found at the position"
  // when target is above 1 and no post of the log holds it. The stored post is
  // re-read under the exclusive lock, so an old copy moves correctly. On
  // success Position is target.
  base::Status Move(int64_t target);

  friend bool operator==(const Post&, const Post&) = default;
};

// The post with that identifier.
base::Result<Post> FindPostID(const std::string& id);
// The posts with those identifiers, in the database's order; unknown ones are absent.
base::Result<std::vector<Post>> ListPostIDs(const std::vector<std::string>& ids);
// Removes the post and moves the later posts of its log one place earlier.
// Returns the removed post with the position it had.
base::Result<Post> RemovePost(const std::string& id);

// "P", the time in nanoseconds since the epoch in base 36 and a random 32-bit
// number in base 36, unpadded: Pbjsfrm3l4tmo142lmp for 2018-03-04T20:05:12Z
// with the random bytes 01 02 03 04.
std::string MakePostID(const base::Time& time);
// The same with the random number given (read least significant byte first).
std::string MakePostIDWith(const base::Time& time, uint32_t random);

}  // namespace taldex::log
