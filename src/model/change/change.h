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

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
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
// nowhere. What every mutation calls after its write. Submissions run one at a
// time in the order made, on one background thread; while kMaxWaitingChanges
// of them wait, the caller waits for room (no record is dropped).
void SubmitInBackground(std::string model, std::string op, std::string author, std::string objectID,
                        change::Data data = {});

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
