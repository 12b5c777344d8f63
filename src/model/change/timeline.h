// The timeline: the most recent changes in memory, and a reader that waits
// for changes that have not happened yet.
//
// The package holds one (PackageTimeline), created empty with the process,
// filled by InitializeTimeline and pushed to by Submit. Get(ctx, id) answers
// from the cache, else from the database; for an ID beyond the newest it
// waits for the next push and looks again (from the cache and the database,
// even when the ID still lies beyond the newest).
//
// Lock order: Submit's lock, then the timeline's. The timeline's lock is never
// held during a database call or while waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "model/change/change.h"

namespace taldex::change {

// Callers compare with error.Is(...).
inline constexpr base::ErrorKind ErrInvalidID{"change.timeline: Invalid ID"};
// Internal between the look-up and Get; Get never returns it.
inline constexpr base::ErrorKind ErrWaitingRequired{"change.timeline: Waiting required"};
// Neither cached nor stored (expired, or never stored).
inline constexpr base::ErrorKind ErrExpired{"change.timeline: Change has expired"};

class Timeline {
 public:
  // The cache never holds more than kCacheLimit changes; reaching one more
  // drops the kTrimCount oldest in one step.
  static constexpr size_t kCacheLimit = 128;
  static constexpr size_t kTrimCount = 32;

  // Looks a change up in the database; mongo::kNotFound when there is none.
  using FindFunc = std::function<base::Result<Change>(int64_t id)>;

  explicit Timeline(FindFunc find = FindID);
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  // The change with that ID. ErrInvalidID for a negative ID; for an ID beyond
  // the newest, waits for the next push and looks again; ErrExpired when the
  // change is neither cached nor stored; other database errors as they are;
  // the context's error when the context is cancelled while waiting.
  base::Result<Change> Get(const base::Context& ctx, int64_t id);

  // Appends the change, trims the cache, raises currentID and wakes every
  // waiter. Called by Submit (under its lock) and InitializeTimeline.
  void push(Change change);

  // The highest ID pushed so far; 0 before the first push.
  int64_t currentID() const;
  // The IDs in the cache, oldest first (for tests and diagnostics).
  std::vector<int64_t> CachedIDs() const;
  // Whether a waiter holds the wake-up signal, that is, some Get is blocked
  // until the next push (for tests and diagnostics).
  bool waiting() const;

  // Tests: forgets every cached change and sets currentID back to 0.
  void ResetForTesting();

 private:
  // One wake-up signal: created by the first waiter that finds none, fired
  // and dropped by the next push.
  struct Signal {
    bool fired = false;
  };

  base::Result<Change> get(int64_t id, bool force);
  // Returns once currentID has reached id or the next push happened; the
  // context's error when the context ends first.
  base::Status wait(const base::Context& ctx, int64_t id);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  int64_t currentID_ = 0;
  std::deque<Change> cache_;
  std::shared_ptr<Signal> notify_;
  FindFunc find_;
};

// The package's one timeline.
Timeline& PackageTimeline();

}  // namespace taldex::change
