// The timeline in memory, with a look-up of stored changes that the test
// controls: caching and trimming, the errors of Get, waiting for the next
// push, the forced look-up after a wait, and cancellation.
#include "model/change/timeline.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "mongo/error.h"
#include "test_helpers.h"

namespace taldex::change {
namespace {

using testing::Eventually;
using testing::MakeChange;

// A stand-in for the database: the stored changes, and the IDs looked up.
class FakeHistory {
 public:
  Timeline::FindFunc Finder() {
    return [this](int64_t id) -> base::Result<Change> {
      std::lock_guard lock(mutex_);
      asked_.push_back(id);
      if (failure_) return base::Fail(*failure_);
      auto it = stored_.find(id);
      if (it == stored_.end()) return base::Fail(mongo::kNotFound);
      return it->second;
    };
  }
  void Store(const Change& change) {
    std::lock_guard lock(mutex_);
    stored_[change.ID] = change;
  }
  void FailWith(base::Error error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
  }
  std::vector<int64_t> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::map<int64_t, Change> stored_;
  std::vector<int64_t> asked_;
  std::optional<base::Error> failure_;
};

class TimelineTest : public ::testing::Test {
 protected:
  void PushRange(int64_t first, int64_t last) {
    for (int64_t id = first; id <= last; ++id) timeline.push(MakeChange(id));
  }
  // Starts Get(id) on a thread of its own and returns once it blocks.
  std::future<base::Result<Change>> StartWaiting(int64_t id, base::Context ctx = {}) {
    auto result = std::async(std::launch::async, [this, id, ctx] { return timeline.Get(ctx, id); });
    EXPECT_TRUE(Eventually([&] { return timeline.waiting(); })) << "Get(" << id << ") never blocked";
    return result;
  }

  FakeHistory history;
  Timeline timeline{history.Finder()};
};

TEST_F(TimelineTest, KeepsTheNewestChangesTrimmingThirtyTwoAtATime) {
  PushRange(1, 128);
  EXPECT_EQ(timeline.CachedIDs().size(), 128u) << "no trim before the 129th push";
  PushRange(129, 129);

  std::vector<int64_t> expected;
  for (int64_t id = 33; id <= 129; ++id) expected.push_back(id);
  EXPECT_EQ(timeline.CachedIDs(), expected);
  EXPECT_EQ(timeline.currentID(), 129);

  // A cached change is answered without the database.
  auto cached = timeline.Get({}, 33);
  ASSERT_TRUE(cached) << cached.error().message();
  EXPECT_EQ(*cached, MakeChange(33));
  EXPECT_TRUE(history.Asked().empty());

  // One trimmed away comes from the database.
  history.Store(MakeChange(20, "Story", "edit"));
  auto stored = timeline.Get({}, 20);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->Model, "Story");
  EXPECT_EQ(history.Asked(), std::vector<int64_t>{20});
}

TEST_F(TimelineTest, GetAnswersErrorsByKind) {
  PushRange(1, 3);
  history.Store(MakeChange(2));

  struct Case {
    const char* name;
    int64_t id;
    const base::ErrorKind* kind;  // null: success
    const char* text;
  };
  const Case cases[] = {
      {"negative", -1, &ErrInvalidID, "change.timeline: Invalid ID"},
      {"zero is never a change", 0, &ErrExpired, "change.timeline: Change has expired"},
      {"cached", 3, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = timeline.Get({}, c.id);
    if (c.kind == nullptr) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(got->ID, c.id);
    } else {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().Is(*c.kind));
      EXPECT_EQ(got.error().message(), c.text);
    }
  }
  EXPECT_FALSE(timeline.waiting()) << "none of these waits";
}

TEST_F(TimelineTest, PassesOtherDatabaseErrorsOnUnchanged) {
  history.FailWith(base::Error("No suitable servers found"));
  auto got = timeline.Get({}, 0);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "No suitable servers found");
  EXPECT_FALSE(got.error().Is(ErrExpired));
}

TEST_F(TimelineTest, PushWithALowerIDKeepsCurrentID) {
  PushRange(5, 5);
  timeline.push(MakeChange(3));
  EXPECT_EQ(timeline.currentID(), 5);
  EXPECT_EQ(timeline.CachedIDs(), (std::vector<int64_t>{5, 3}));
}

TEST_F(TimelineTest, JustBeyondTheNewestWaitsForTheNextPush) {
  PushRange(1, 2);
  auto waiting = StartWaiting(3);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "returned before the push";

  timeline.push(MakeChange(3, "Channel", "edit"));
  auto got = waiting.get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->ID, 3);
  EXPECT_EQ(got->Model, "Channel");
  EXPECT_FALSE(timeline.waiting()) << "the push removes the fired signal";
}

TEST_F(TimelineTest, TwoBeyondTheNewestExpiresAfterTheNextPush) {
  PushRange(1, 2);
  auto waiting = StartWaiting(4);
  timeline.push(MakeChange(3));

  auto got = waiting.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrExpired));
  // The forced look-up searched the database although 4 lies beyond the newest.
  EXPECT_EQ(history.Asked(), std::vector<int64_t>{4});
}

TEST_F(TimelineTest, ForcedLookUpFindsAStoredChangeBeyondTheNewest) {
  history.Store(MakeChange(9, "Log", "remove"));
  auto waiting = StartWaiting(9);
  timeline.push(MakeChange(1));

  auto got = waiting.get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Model, "Log");
}

TEST_F(TimelineTest, OnePushWakesEveryWaiter) {
  std::vector<std::future<base::Result<Change>>> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.push_back(std::async(std::launch::async, [this] { return timeline.Get({}, 1); }));
  ASSERT_TRUE(Eventually([&] { return timeline.waiting(); }));
  // Every waiter either holds the signal by now or finds change 1 in the cache.
  timeline.push(MakeChange(1));
  for (auto& waiter : waiters) {
    auto got = waiter.get();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->ID, 1);
  }
}

TEST_F(TimelineTest, CancellingTheContextEndsAWait) {
  auto source = std::make_shared<base::CancelSource>();
  auto waiting = StartWaiting(1, base::Context().WithCancel(source));
  source->Cancel();

  auto got = waiting.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(base::kContextCanceled));
  EXPECT_EQ(got.error().message(), "context canceled");

  // The timeline still works for the next waiter.
  auto next = std::async(std::launch::async, [this] { return timeline.Get({}, 1); });
  timeline.push(MakeChange(1));
  ASSERT_TRUE(next.get());
}

TEST_F(TimelineTest, AnAlreadyCancelledContextDoesNotWait) {
  auto source = std::make_shared<base::CancelSource>();
  source->Cancel();
  auto got = timeline.Get(base::Context().WithCancel(source), 1);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(base::kContextCanceled));
  // A cancelled context does not stop a look-up that needs no wait.
  PushRange(1, 1);
  EXPECT_TRUE(timeline.Get(base::Context().WithCancel(source), 1));
}

}  // namespace
}  // namespace taldex::change
