// The change history: one record for every successful write that the API
// makes to channels, characters, logs, posts, stories and chapters.
//
// Stored layout, collection "common.history", keys in this order:
//   _id       integer   ID: the counter auto_increment.Change (32-bit while it fits)
//   time      datetime  Time: server clock at submission, UTC milliseconds
//   model     string    Model: "Channel", "Character", "Chapter", "Log", "Post", "Story"
//   op        string    Op: "add", "edit", "remove", "move", "add.nick", ...
//   author    string    Author (the user's ID), left out when empty
//   objectId  string    ObjectID (the changed object's identifier), left out when empty
//   data      document  Data, left out when absent; its values may be null
// The database deletes a record 14 days after its time (index "expiry"); the
// system itself never changes or deletes one.
//
// Every submitted change is also pushed onto the in-memory timeline
// (change/timeline.h), which the change logger (change/logger.h) reads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/task.h"
#include "base/time.h"
#include "model/change/data.h"

namespace taldex::change {

struct Change {
  int64_t ID = 0;
  base::Time Time{};
  std::string Model{};
  std::string Op{};
  std::string Author{};
  std::string ObjectID{};
  change::Data Data{};

  friend bool operator==(const Change&, const Change&) = default;
};

// Records one change: under the submit lock, draws the next ID, pushes the
// change onto the timeline, then inserts it. A failed counter draw loses the
// change (nothing pushed or stored); a failed insert leaves it on the timeline
// with its ID used up, and returns the error. Changes reach the timeline and
// the database in strictly increasing ID order.
base::Result<Change> Submit(const std::string& model, const std::string& op, const std::string& author,
                            const std::string& objectID, const change::Data& data = {});

// Background submissions that may wait in memory at once.
inline constexpr size_t kMaxWaitingChanges = 1024;

// Submit as a fire-and-forget task: never fails, and its outcome is reported
// nowhere. Submissions run one at a time in the order made, on one background
// thread; while kMaxWaitingChanges of them wait, the caller waits for room (no
// record is dropped). A write that can still be refused takes a Reservation
// instead, so it never waits without bound.
void SubmitInBackground(std::string model, std::string op, std::string author, std::string objectID,
                        change::Data data = {});

// Since the process began (for monitoring): background submissions made,
// change records stored, and those lost to a failed counter draw or insert;
// and the background submissions waiting right now.
struct SubmissionCounts {
  uint64_t queued = 0;
  uint64_t written = 0;
  uint64_t failed = 0;
  size_t waiting = 0;
};
SubmissionCounts CountSubmissions();
// How long a write waits for room for its change record before it is refused.
inline constexpr std::chrono::seconds kChangeRoomWait{2};

// The refusal of a write that found no room for its change record within
// kChangeRoomWait: the history is being stored too slowly. Nothing was
// written, so the write may simply be tried again.
inline constexpr base::ErrorKind kHistoryBusy{
    "The change history is busy; nothing was written, try again in a moment"};

// Room for one background submission among the kMaxWaitingChanges, taken
// before the write it records, so a write is never made without room for its
// record. Submit fills it; a reservation dropped unused gives the room back.
class Reservation {
 public:
  Reservation(Reservation&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  Reservation& operator=(Reservation&&) = delete;
  ~Reservation();

  // SubmitInBackground into the reserved room: never waits.
  void Submit(std::string model, std::string op, std::string author, std::string objectID, change::Data data = {});

 private:
  friend base::Result<Reservation> Reserve(std::chrono::milliseconds wait);
  Reservation() : held_(true) {}
  bool held_;
};

// Waits up to wait for room; kHistoryBusy when none came.
base::Result<Reservation> Reserve(std::chrono::milliseconds wait = kChangeRoomWait);

// For the process's orderly end, before the rest of the background work:
// runs the background submissions waiting, up to deadline; what still waits
// then is dropped.
base::DrainCount DrainSubmissions(std::chrono::steady_clock::time_point deadline);

// For tests: holds the submit lock, so submissions queue up behind it; the
// number of background submissions waiting now and the most that waited at
// once; waits until no background submission waits or runs.
std::unique_lock<std::mutex> HoldSubmitLockForTesting();
size_t WaitingSubmissionsForTesting();
size_t PeakWaitingSubmissionsForTesting();
void WaitSubmissionsIdleForTesting();

// The stored change with that ID; the database's "not found" (mongo::kNotFound)
// when there is none.
base::Result<Change> FindID(int64_t id);

// Every stored change, by ID ascending.
base::Result<std::vector<Change>> List();

// Fills the package's timeline from the stored history, in ID order. A failed
// listing leaves the timeline as it is (empty at start-up), without a message.
// Start-up calls it once after the store is up, before serving.
void InitializeTimeline();

// Registers the set-up of "common.history" with the store (see
// cmd/taldex-graphiql/registry.h); registering twice has no effect. The set-up ensures plain
// indexes on model, author and objectId (failures ignored) and the index
// "expiry" on time (14 days), whose failure is logged fatally.
void Register();

}  // namespace taldex::change
