#include "model/change/change.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "base/log.h"
#include "base/task.h"
#include "model/change/record.h"
#include "model/change/timeline.h"
#include "model/counter/counter.h"
#include "mongo/builder.h"
#include "mongo/client.h"
#include "store/store.h"

namespace taldex::change {
namespace {

constexpr int32_t kExpirySeconds = 14 * 24 * 60 * 60;

// The handle of "common.history", kept by the set-up function. Guarded so a
// test that sets up a fresh database never races a late reader.
std::mutex history_mutex;
mongo::Collection history_collection;

mongo::Collection History() {
  std::lock_guard lock(history_mutex);
  return history_collection;
}

// Serialises counter draw, push and insert of every submission.
std::mutex submit_mutex;

// Background submissions wait here, in the order the mutations made them, and
// run one at a time: a burst of mutations holds one background thread, not
// one per change waiting for the submit lock, and at most kMaxWaitingChanges
// records wait in memory. Beyond that a mutation waits for room before it
// answers, so no change record is dropped.
base::SerialQueue& Submissions() {
  static base::SerialQueue* queue = new base::SerialQueue(kMaxWaitingChanges);  // outlives its tasks at exit
  return *queue;
}

void setupHistory(const mongo::Database& db) {
  mongo::Collection history = db.GetCollection("common.history");
  store::EnsureIndex(history, mongo::Index({"model"}));
  store::EnsureIndex(history, mongo::Index({"author"}));
  store::EnsureIndex(history, mongo::Index({"objectId"}));
  auto expiry = history.CreateIndex(mongo::Index({"time"}).Named("expiry").ExpireAfterSeconds(kExpirySeconds));
  if (!expiry) base::Fatal(expiry.error().message());
  std::lock_guard lock(history_mutex);
  history_collection = std::move(history);
}

// Now, cut to the milliseconds that the database keeps, so the cached and the
// stored copy of a change are the same.
base::Time StoredNow() { return base::FromUnixMillis(base::ToUnixMillis(base::Now())); }

}  // namespace

namespace {

std::atomic<uint64_t> submissions_queued{0};
std::atomic<uint64_t> changes_written{0};
std::atomic<uint64_t> changes_failed{0};

}  // namespace

SubmissionCounts CountSubmissions() {
  return SubmissionCounts{.queued = submissions_queued.load(),
                          .written = changes_written.load(),
                          .failed = changes_failed.load(),
                          .waiting = Submissions().waiting()};
}

base::Result<Change> Submit(const std::string& model, const std::string& op, const std::string& author,
                            const std::string& objectID, const change::Data& data) {
  std::lock_guard lock(submit_mutex);
  auto id = counter::Next("auto_increment", "Change");
  if (!id) {
    changes_failed.fetch_add(1);
    return base::Fail(id.error());
  }

  Change change{.ID = *id, .Time = StoredNow(), .Model = model, .Op = op, .Author = author, .ObjectID = objectID,
                .Data = data};
  PackageTimeline().push(change);

  auto inserted = History().InsertOne(ToDocument(change));
  if (!inserted) {
    changes_failed.fetch_add(1);
    return base::Fail(inserted.error());
  }
  changes_written.fetch_add(1);
  return change;
}

void SubmitInBackground(std::string model, std::string op, std::string author, std::string objectID,
                        change::Data data) {
  submissions_queued.fetch_add(1);
  Submissions().Post([model = std::move(model), op = std::move(op), author = std::move(author),
                       objectID = std::move(objectID), data = std::move(data)] {
    (void)Submit(model, op, author, objectID, data);
  });
}

base::Result<Reservation> Reserve(std::chrono::milliseconds wait) {
  if (!Submissions().Reserve(std::chrono::steady_clock::now() + wait)) return base::Fail(kHistoryBusy);
  return Reservation();
}

Reservation::~Reservation() {
  if (held_) Submissions().CancelReservation();
}

void Reservation::Submit(std::string model, std::string op, std::string author, std::string objectID,
                         change::Data data) {
  if (!std::exchange(held_, false)) return;
  Submissions().PostReserved([model = std::move(model), op = std::move(op), author = std::move(author),
                              objectID = std::move(objectID), data = std::move(data)] {
    (void)change::Submit(model, op, author, objectID, data);
  });
}

base::DrainCount DrainSubmissions(std::chrono::steady_clock::time_point deadline) {
  return base::DrainQueue(Submissions(), deadline);
}

std::unique_lock<std::mutex> HoldSubmitLockForTesting() { return std::unique_lock(submit_mutex); }
size_t WaitingSubmissionsForTesting() { return Submissions().waiting(); }
size_t PeakWaitingSubmissionsForTesting() { return Submissions().peak_waiting(); }
void WaitSubmissionsIdleForTesting() { Submissions().WaitIdle(); }

base::Result<Change> FindID(int64_t id) {
  auto document = History().FindOne(mongo::Filter("_id", id));
  if (!document) return base::Fail(document.error());
  return FromDocument(*document);
}

base::Result<std::vector<Change>> List() {
  mongo::Builder sort;
  sort.Int32("_id", 1);
  mongo::Doc by_id = std::move(sort).Build();
  auto documents = History().Find(mongo::DocView(), mongo::FindOptions().Sort(by_id));
  if (!documents) return base::Fail(documents.error());

  std::vector<Change> changes;
  changes.reserve(documents->size());
  for (const mongo::Doc& document : *documents) {
    auto change = FromDocument(document);
    if (!change) return base::Fail(change.error());
    changes.push_back(std::move(*change));
  }
  return changes;
}

void InitializeTimeline() {
  auto changes = List();
  if (!changes) return;
  for (Change& change : *changes) PackageTimeline().push(std::move(change));
}

void Register() {
  static std::once_flag registered;
  std::call_once(registered, [] { store::HandleInit(setupHistory); });
}

}  // namespace taldex::change
