// The change history against the database: submission and its numbering, the
// stored layout, look-ups, the collection set-up, filling the timeline, and
// the logger over the package's timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "base/task.h"
#include "model/change/change.h"
#include "model/change/logger.h"
#include "model/change/timeline.h"
#include "model/counter/counter.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "support/background.h"
#include "support/db_fixture.h"
#include "test_helpers.h"

namespace taldex::change {
namespace {

using testing::Lines;

// The size comparison must come first: the sizes are unsigned, so with a text shorter than the
// suffix the subtraction would wrap around to a huge position.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns the keys in stored order, so that comparing with a list checks the order of the fields
// as well as their presence.
std::vector<std::string> Keys(mongo::DocView doc) {
  std::vector<std::string> keys;
  for (mongo::Element element : doc) keys.emplace_back(element.key());
  return keys;
}

// The change logger over the package's timeline, on a thread, until Stop.
class RunningLogger {
 public:
  RunningLogger()
      : thread_([this] {
          RunLogger(PackageTimeline(), base::Context().WithCancel(source_),
                    [this](std::string_view line) { lines.Add(line); });
        }) {}
  // Needed when a failed ASSERT leaves the test early: destroying a thread that is still joinable
  // would end the whole process.
  ~RunningLogger() { Stop(); }
  // Cancels the logger's context and waits for it to end.
  void Stop() {
    // Stop can run twice, once from the test and again from the destructor. The joinable check
    // makes the second call skip the join.
    source_->Cancel();
    if (thread_.joinable()) thread_.join();
  }
  Lines lines;

 private:
  std::shared_ptr<base::CancelSource> source_ = std::make_shared<base::CancelSource>();
  // Keep this the last member. Members are constructed in the order of declaration, and the thread
  // uses lines and source_ as soon as it starts.
  std::thread thread_;
};

// Gives each test a database with its indexes set up and an empty package timeline. The timeline
// outlives a single test, so without the reset the IDs cached by one test would still be there in
// the next, whose numbering starts at 1 again.
class ChangeDbTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base class does not stop this method by itself, so it has to
    // leave before using the database.
    if (IsSkipped() || HasFatalFailure()) return;
    counter::Register();
    Register();
    SetupStore();
    PackageTimeline().ResetForTesting();
  }
  void TearDown() override {
    // Background submissions still write to the database, so they have to finish before the base
    // class tears it down.
    base::WaitBackgroundIdle();
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "change"; }

  mongo::Collection history() const { return db().GetCollection("common.history"); }

  // Writes straight to the collection. Neither the ID counter nor the timeline learns of the
  // record, which lets a test occupy an ID or imitate history from before a restart.
  void InsertRaw(int64_t id, const std::string& model) {
    mongo::Builder doc;
    doc.Int("_id", id).Time("time", base::Now()).Str("model", model).Str("op", "add");
    ASSERT_TRUE(history().InsertOne(std::move(doc).Build()));
  }
  // Sets the last number given out, not the next one: with 500 stored, the following Submit gets
  // 501.
  void SetChangeCounter(int64_t value) {
    mongo::Builder doc;
    doc.Str("_id", "auto_increment.Change").Int("value", value);
    ASSERT_TRUE(db().GetCollection("core.counters").InsertOne(std::move(doc).Build()));
  }
};

TEST_F(ChangeDbTest, SubmitNumbersFromOneAndStoresTheLayout) {
  auto first = Submit("Channel", "add", "alice", "#redrock",
                      Data{{"logged", false}, {"hub", false}, {"location", nullptr}, {"event", nullptr}});
  ASSERT_TRUE(first) << first.error().message();
  auto second = Submit("Post", "edit", "", "");
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(first->ID, 1);
  EXPECT_EQ(second->ID, 2);

  // The query asks for no sort order, so the loop below tells the two records apart by _id and not
  // by position.
  auto stored = history().Find(mongo::DocView());
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 2u);
  for (const mongo::Doc& doc : *stored) {
    const int64_t id = *doc.view().GetInt("_id");
    if (id == 1) {
      EXPECT_EQ(Keys(doc), (std::vector<std::string>{"_id", "time", "model", "op", "author", "objectId", "data"}));
      EXPECT_EQ(doc.view().Find("_id")->type(), mongo::Type::kInt32);
      EXPECT_EQ(doc.view().Find("time")->type(), mongo::Type::kDateTime);
      auto data = doc.view().GetDoc("data");
      ASSERT_TRUE(data);
      EXPECT_EQ(Keys(*data), (std::vector<std::string>{"logged", "hub", "location", "event"}));
      EXPECT_TRUE(data->Find("location")->IsNull());
    } else {
      // The second change was submitted with an empty author, an empty object ID and no data, and
      // such fields are left out instead of being stored empty.
      EXPECT_EQ(Keys(doc), (std::vector<std::string>{"_id", "time", "model", "op"}));
    }
  }

  auto found = FindID(1);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, *first);
  auto missing = FindID(3);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(mongo::kNotFound));
  EXPECT_EQ(missing.error().message(), "not found");

  auto all = List();
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(*all, (std::vector<Change>{*first, *second}));
  // Submit also pushes to the timeline, so both changes are cached without InitializeTimeline
  // having been called.
  EXPECT_EQ(PackageTimeline().CachedIDs(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(PackageTimeline().currentID(), 2);
}

TEST_F(ChangeDbTest, SubmitInBackgroundStoresWithoutBeingWaitedFor) {
  SubmitInBackground("Story", "add.tag", "alice", "S123", Data{{"tag", "Horror"}});
  // The call above may return before the change is stored, so listing without this wait could find
  // an empty history.
  base::WaitBackgroundIdle();
  auto all = List();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].Op, "add.tag");
  EXPECT_EQ(*(*all)[0].Data.doc().GetString("tag"), "Horror");
}

// Holds the submit lock so that a producer thread fills the queue up to kMaxWaitingChanges and
// then blocks inside SubmitInBackground. Releasing the lock lets the queue drain, after which each
// change must be stored once and in order.
TEST_F(ChangeDbTest, ABurstOfSubmissionsWaitsBoundedOnOneThreadAndLosesNothing) {
  constexpr int kBurst = 10000;
  std::atomic<int> made = 0;
  // Declared outside the block because the thread can finish only after held is released at the
  // block's end. Joining it inside would wait forever.
  std::thread mutations;
  {
    // While the submit lock is held, nothing is stored: the burst piles up.
    auto held = HoldSubmitLockForTesting();
    mutations = std::thread([&made] {
      for (int i = 0; i < kBurst; ++i) {
        SubmitInBackground("Post", "add", "alice", "P" + std::to_string(i));
        ++made;
      }
    });
    // Bounds the polling, so that a queue that never fills up fails the next check instead of
    // hanging the test.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (WaitingSubmissionsForTesting() < kMaxWaitingChanges && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(WaitingSubmissionsForTesting(), kMaxWaitingChanges);
    // made counts calls that have returned. A producer stuck waiting for room therefore keeps it
    // below 10000.
    EXPECT_LT(made, kBurst) << "the mutations wait for room instead of queueing without bound";
    EXPECT_TRUE(taldex::testing::BackgroundThreadsFree(base::BackgroundThreads() - 1))
        << "waiting submissions may hold one background thread, not more";
  }
  mutations.join();
  // The join proves just that the last call has returned. Up to kMaxWaitingChanges changes may
  // still be waiting to be stored at that point.
  WaitSubmissionsIdleForTesting();
  EXPECT_LE(PeakWaitingSubmissionsForTesting(), kMaxWaitingChanges);

  auto all = List();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), static_cast<size_t>(kBurst));
  // IDs start at 1 while the object names start at 0, so the change with ID 1 belongs to P0 and
  // the one with ID 10000 to P9999.
  for (int i = 0; i < kBurst; ++i) {
    EXPECT_EQ((*all)[i].ID, i + 1);
    EXPECT_EQ((*all)[i].ObjectID, "P" + std::to_string(i)) << "in the order the mutations made them";
  }
}

TEST_F(ChangeDbTest, ARefusedInsertIsStillPrintedAndUsesUpItsID) {
  InsertRaw(1, "Occupied");  // change 1 cannot be stored
  RunningLogger logger;

  // The counter knows nothing of the raw record, so this draws ID 1 and hits the duplicate key.
  // The number is not given back, and the next Submit gets 2.
  auto refused = Submit("Story", "add", "alice", "S1");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(mongo::IsDuplicateKey(refused.error())) << refused.error().message();
  auto next = Submit("Story", "edit", "alice", "S1");
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(next->ID, 2);

  // Both lines must have arrived before Stop, because cancelling earlier could end the logger
  // before it has printed them. The third line is the one it writes on ending.
  ASSERT_TRUE(logger.lines.WaitFor(2));
  logger.Stop();
  auto lines = logger.lines.Get();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(EndsWith(lines[0], "] model=Story op=add id=S1 author=alice")) << lines[0];
  EXPECT_TRUE(EndsWith(lines[1], "] model=Story op=edit id=S1 author=alice")) << lines[1];
  EXPECT_EQ(lines[2], "Timeline: context canceled");
  EXPECT_EQ(FindID(1)->Model, "Occupied");
}

// The counter stands at 500 but no change is stored, so the timeline starts at 0 and the logger
// waits for ID 1. The push of 501 wakes it, the IDs up to 500 turn out to be expired, and it goes
// on to print 501.
TEST_F(ChangeDbTest, RestartWithAnEmptyHistorySkipsToTheNextChange) {
  SetChangeCounter(500);
  InitializeTimeline();
  EXPECT_EQ(PackageTimeline().currentID(), 0);

  RunningLogger logger;
  ASSERT_TRUE(testing::Eventually([] { return PackageTimeline().waiting(); })) << "the logger waits at ID 1";
  auto change = Submit("Log", "add", "alice", "L7");
  ASSERT_TRUE(change) << change.error().message();
  EXPECT_EQ(change->ID, 501);

  ASSERT_TRUE(logger.lines.WaitFor(1));
  logger.Stop();
  auto lines = logger.lines.Get();
  ASSERT_EQ(lines.size(), 2u) << "IDs 1 to 500 are skipped without a line";
  EXPECT_EQ(lines[0], FormatChangeLine(*change));
  EXPECT_EQ(lines[1], "Timeline: context canceled");
}

TEST_F(ChangeDbTest, InitializeTimelineFillsFromTheStoredHistory) {
  // Inserted out of order on purpose: the timeline has to be filled by ascending ID, whatever
  // order the records were written in.
  InsertRaw(4, "Chapter");
  InsertRaw(1, "Channel");
  InsertRaw(2, "Character");
  InitializeTimeline();
  EXPECT_EQ(PackageTimeline().CachedIDs(), (std::vector<int64_t>{1, 2, 4}));
  EXPECT_EQ(PackageTimeline().currentID(), 4);

  // The logger prints every stored change again and skips 3, which is gone.
  RunningLogger logger;
  ASSERT_TRUE(logger.lines.WaitFor(3));
  // After printing 4 the logger asks for 5 and blocks. Stopping it there makes the cancelled wait
  // the source of its last line.
  ASSERT_TRUE(testing::Eventually([] { return PackageTimeline().waiting(); }));
  logger.Stop();
  auto lines = logger.lines.Get();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find(" model=Channel "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" model=Character "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" model=Chapter "), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "Timeline: context canceled");
}

TEST_F(ChangeDbTest, GetBelowTheCacheReadsTheDatabase) {
  // The 129th push trims the oldest 32 entries, which leaves 33 to 129 in the cache. ID 20 must
  // then come from the database, while 0 is found in neither place and counts as expired.
  for (int i = 0; i < 129; ++i) ASSERT_TRUE(Submit("Post", "add", "alice", "P" + std::to_string(i + 1)));
  EXPECT_EQ(PackageTimeline().CachedIDs().front(), 33);

  auto old = PackageTimeline().Get({}, 20);
  ASSERT_TRUE(old) << old.error().message();
  EXPECT_EQ(old->ObjectID, "P20");
  auto gone = PackageTimeline().Get({}, 0);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Is(ErrExpired));
}

TEST_F(ChangeDbTest, SetUpEnsuresTheIndexes) {
  auto indexes = history().ListIndexes();
  ASSERT_TRUE(indexes) << indexes.error().message();
  std::map<std::string, std::string> by_name;
  for (const mongo::Doc& index : *indexes) by_name[*index.view().GetString("name")] = index.view().ToJson();
  for (const char* name : {"model_1", "author_1", "objectId_1", "expiry"})
    EXPECT_TRUE(by_name.contains(name)) << name;
  auto expiry = std::find_if(indexes->begin(), indexes->end(),
                             [](const mongo::Doc& i) { return *i.view().GetString("name") == "expiry"; });
  ASSERT_NE(expiry, indexes->end());
  // 14 days of 86400 seconds each. The database removes a record that long after its time value,
  // which is why the index key below has to be time.
  EXPECT_EQ(*expiry->view().GetInt("expireAfterSeconds"), 1209600);
  EXPECT_EQ(Keys(*expiry->view().GetDoc("key")), std::vector<std::string>{"time"});

  // Setting up the same database again is fine.
  SetupStore();
}

}  // namespace
}  // namespace taldex::change
