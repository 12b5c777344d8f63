/*
 * Tests the channel model against a test database. The fixture registers the model, sets up its
 * store and offers helpers that read the stored documents directly, so a test can compare what the
 * model returns with what was written. Channels come from the model's free functions, while edits
 * and removals go through a Channel object, whose fields must stay in step with its record. The
 * exact record counts rely on the collection being empty when a test starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "model/channel/channel.h"
#include "model/counter/counter.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/monitor.h"
#include "support/db_fixture.h"

namespace taldex::channel {
namespace {

class ChannelTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base set-up only returns from that function. Without this
    // check the lines below would run with no usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    Register();
    SetupStore();
  }
  std::string DbPrefix() const override { return "channel"; }

  mongo::Collection Stored() const { return db().GetCollection("common.channels"); }
  // Gives the error text in place of the JSON when the lookup fails, so a failed comparison shows
  // the reason.
  std::string StoredJson(const std::string& name) const {
    auto doc = Stored().FindOne(mongo::Filter("_id", name));
    return doc ? doc->view().ToJson() : doc.error().message();
  }
  // No expected count is -1, so a count that fails cannot pass for an empty collection.
  int64_t StoredCount() const { return Stored().Count(mongo::Doc()).value_or(-1); }
};

// Turns a listing into a set, so the comparisons do not depend on the order in which the records
// come back.
std::set<std::string> Names(const std::vector<Channel>& channels) {
  std::set<std::string> names;
  for (const Channel& c : channels) names.insert(c.Name);
  return names;
}

TEST_F(ChannelTest, NewChecksTheNameAndStoresTheLayout) {
  struct Case {
    std::string name;
    bool valid;
  };
  // A leading hash makes even one byte enough, while a name without it needs three, so "#" passes
  // and "ab" does not.
  const Case cases[] = {{"#a", true}, {"#", true}, {"abc", true}, {"ab", false}, {"", false}};
  for (const Case& c : cases) {
    auto created = New(c.name, true, false, "", "");
    if (!c.valid) {
      ASSERT_FALSE(created) << c.name;
      EXPECT_EQ(created.error().message(), "Invalid channel name");
      EXPECT_TRUE(created.error().Is(kInvalidName));
      continue;
    }
    ASSERT_TRUE(created) << c.name << ": " << created.error().message();
    EXPECT_EQ(*created, (Channel{c.name, true, false, "", ""}));
  }
  // Three of the five names are valid, so this count also shows that the refused ones wrote
  // nothing.
  EXPECT_EQ(StoredCount(), 3);
  // Empty event and location are left out; keys in the record's order.
  EXPECT_EQ(StoredJson("abc"), R"({ "_id" : "abc", "logged" : true, "hub" : false })");
  ASSERT_TRUE(New("#full", false, true, "Feast", "Hall"));
  EXPECT_EQ(StoredJson("#full"),
            R"({ "_id" : "#full", "logged" : false, "hub" : true, "event" : "Feast", "location" : "Hall" })");
}

TEST_F(ChannelTest, NewOfAnExistingNameFailsAndKeepsTheRecord) {
  ASSERT_TRUE(New("#lobby", true, true, "Feast", ""));
  // The second call differs from the first in all four values, so even a partial overwrite would
  // show in the lookup below.
  auto again = New("#lobby", false, false, "", "Hall");
  ASSERT_FALSE(again);
  EXPECT_TRUE(mongo::IsDuplicateKey(again.error())) << again.error().message();
  EXPECT_EQ(FindName("#lobby").value(), (Channel{"#lobby", true, true, "Feast", ""}));
}

TEST_F(ChannelTest, EnsureReturnsTheStoredChannelOrCreatesIt) {
  ASSERT_TRUE(New("#quiet", false, true, "Feast", "Hall"));
  // The flag passed to Ensure applies to a new channel only. The stored record has logged set to
  // false and keeps it, although true is passed here.
  EXPECT_EQ(Ensure("#quiet", true).value(), (Channel{"#quiet", false, true, "Feast", "Hall"}));

  EXPECT_EQ(Ensure("#fresh", true).value(), (Channel{"#fresh", true, false, "", ""}));
  EXPECT_EQ(FindName("#fresh").value(), (Channel{"#fresh", true, false, "", ""}));

  auto refused = Ensure("ab", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Invalid channel name");
  // The records are #quiet and #fresh; the refused name added none.
  EXPECT_EQ(StoredCount(), 2);
}

// Twelve threads ask for the same missing channel at once, so several may find it absent and try
// to create it. A thread that loses the race must still get the channel, not a duplicate-key
// error. The 96 calls leave eight records, one per name.
TEST_F(ChannelTest, ConcurrentEnsureOfOneNewChannelGivesEveryoneTheChannel) {
  constexpr int kNames = 8;
  constexpr int kThreads = 12;
  for (int n = 0; n < kNames; ++n) {
    const std::string name = "#race" + std::to_string(n);
    std::vector<base::Result<Channel>> results(kThreads);
    std::vector<std::thread> threads;
    // Each thread writes to its own preallocated slot, so no lock is needed. The index is captured
    // by value because the loop goes on changing it; the rest may be captured by reference because
    // the threads are joined within the same round.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { results[t] = Ensure(name, true); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
      ASSERT_TRUE(result) << name << ": " << result.error().message();
      EXPECT_EQ(*result, (Channel{name, true, false, "", ""}));
    }
  }
  EXPECT_EQ(StoredCount(), kNames);
}

TEST_F(ChannelTest, FindNameOfAMissingChannelIsNotFound) {
  auto missing = FindName("#nobody");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(mongo::kNotFound));
  EXPECT_EQ(missing.error().message(), "not found");
}

TEST_F(ChannelTest, ListAppliesEachGivenFilter) {
  ASSERT_TRUE(New("#a1", true, false, "Feast", "Hall"));
  ASSERT_TRUE(New("#a2", false, false, "Feast", ""));
  ASSERT_TRUE(New("#a3", false, true, "feast", "Hall"));
  ASSERT_TRUE(New("#a4", true, true, "", ""));
  struct Case {
    std::optional<bool> logged;
    std::optional<std::string> event;
    std::optional<std::string> location;
    std::set<std::string> names;
  };
  // Given filters must all match, and one left out sets no condition. For false with "Feast", #a2
  // and #a3 are unlogged and #a1 and #a2 have the event, which leaves #a2. The last case is empty
  // because #a3 matches both texts but is not logged.
  const Case cases[] = {
      {{}, {}, {}, {"#a1", "#a2", "#a3", "#a4"}},
      {false, {}, {}, {"#a2", "#a3"}},
      {true, {}, {}, {"#a1", "#a4"}},
      {{}, "Feast", {}, {"#a1", "#a2"}},  // exact, case-sensitive
      {{}, {}, "Hall", {"#a1", "#a3"}},
      {false, "Feast", {}, {"#a2"}},
      {true, "feast", "Hall", {}},
  };
  for (const Case& c : cases) {
    auto listed = List(c.logged, c.event, c.location);
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(Names(*listed), c.names);
  }
}

TEST_F(ChannelTest, ListNamesReturnsOnlyExistingChannels) {
  ASSERT_TRUE(New("#a1", true, false, "", ""));
  ASSERT_TRUE(New("#a2", false, false, "", ""));
  EXPECT_EQ(Names(ListNames({"#a2", "#none", "#a1"}).value()), (std::set<std::string>{"#a1", "#a2"}));
  // An empty list of names selects nothing, unlike a left-out filter in List, which selects
  // everything.
  EXPECT_TRUE(ListNames({}).value().empty());
}

TEST_F(ChannelTest, EditWritesOnlyWhatDiffers) {
  auto channel = New("#edit", false, false, "Feast", "Hall").value();
  // Read after New, so the insert does not count towards the comparison.
  const uint64_t before = mongo::CommandsSent();
  ASSERT_TRUE(channel.Edit({}, {}, {}, {}));
  // These values equal the stored ones, so they must count as no change, just like the left-out
  // values above.
  ASSERT_TRUE(channel.Edit(false, false, std::string("Feast"), std::string("Hall")));
  EXPECT_EQ(mongo::CommandsSent(), before) << "an edit that changes nothing must not reach the database";

  // A location equal to the current event still differs from the location.
  ASSERT_TRUE(channel.Edit(true, {}, {}, std::string("Feast")));
  EXPECT_EQ(channel, (Channel{"#edit", true, false, "Feast", "Feast"}));
  EXPECT_EQ(FindName("#edit").value(), channel);

  // An empty event clears it; the empty string stays stored and reads as none.
  ASSERT_TRUE(channel.Edit({}, true, std::string(""), {}));
  EXPECT_EQ(channel, (Channel{"#edit", true, true, "", "Feast"}));
  EXPECT_EQ(FindName("#edit").value(), channel);
}

TEST_F(ChannelTest, AFailedEditLeavesTheRecordAsItWas) {
  auto channel = New("#gone", false, false, "", "").value();
  ASSERT_TRUE(channel.Remove());
  // The record is already gone, so the write finds nothing to change. The copy must keep its old
  // values, and the edit must not create the record anew.
  auto edited = channel.Edit(true, true, std::string("Feast"), {});
  ASSERT_FALSE(edited);
  EXPECT_TRUE(edited.error().Is(mongo::kNotFound));
  EXPECT_EQ(channel, (Channel{"#gone", false, false, "", ""}));
  EXPECT_EQ(StoredCount(), 0);
}

TEST_F(ChannelTest, RemoveDeletesTheRecordOnce) {
  auto channel = New("#bye", true, false, "", "").value();
  ASSERT_TRUE(channel.Remove());
  EXPECT_TRUE(FindName("#bye").error().Is(mongo::kNotFound));
  auto again = channel.Remove();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(mongo::kNotFound));
}

TEST_F(ChannelTest, UserTextIsAlwaysAValue) {
  const std::string gt = "$gt";
  // Parsed as a query, this text would match the stored #x. The empty results below show that it
  // is compared as a plain string.
  const std::string ne = R"({"$ne": null})";
  ASSERT_TRUE(New("#x", true, false, "", ""));
  EXPECT_TRUE(FindName(gt).error().Is(mongo::kNotFound));
  EXPECT_TRUE(FindName(ne).error().Is(mongo::kNotFound));
  EXPECT_TRUE(List({}, ne, {}).value().empty());
  EXPECT_TRUE(List({}, {}, gt).value().empty());
  EXPECT_TRUE(ListNames({gt, ne}).value().empty());

  // Such names are plain names.
  ASSERT_TRUE(New(gt, false, false, ne, gt));
  // The name "$gt" has no leading hash but passes the name rule with its three bytes.
  EXPECT_EQ(FindName(gt).value(), (Channel{gt, false, false, ne, gt}));
  EXPECT_EQ(Names(List({}, ne, {}).value()), std::set<std::string>{gt});
  EXPECT_EQ(StoredCount(), 2);
}

}  // namespace
}  // namespace taldex::channel
