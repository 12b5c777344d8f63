/*
 * Tests named counters that hand out rising numbers from a database. A counter is identified by a
 * category and a name, joined by a dot to form the record's key, and its first draw creates the
 * record with the value 1. One test draws before any set-up and expects an error; the rest use the
 * fixture, which registers the model and sets up its store. They cover separate keys, the stored
 * form, values already present and draws from many threads.
 */
#include "model/counter/counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>

#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/monitor.h"
#include "support/db_fixture.h"

namespace taldex::counter {
namespace {

// Runs first: before set-up the collection handle is unconnected.
TEST(CounterBeforeSetUp, FailsWithTheStoreError) {
  // A draw fails; it never invents a number.
  auto value = Next("auto_increment", "Nothing");
  ASSERT_FALSE(value);
  EXPECT_TRUE(value.error().Is(mongo::kNotConnected));
}

class CounterTest : public testing::DbTest {
 protected:
  std::string DbPrefix() const override { return "counter"; }
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Register();
    SetupStore();
  }
  mongo::Collection counters() const { return db().GetCollection("core.counters"); }
};

TEST_F(CounterTest, CountsFromOnePerKey) {
  struct Draw {
    const char* category;
    const char* name;
    int64_t expected;
  };
  // The draws are interleaved on purpose: "Character" under auto_increment still reaches 3
  // although other counters are drawn in between.
  const Draw draws[] = {
      {"auto_increment", "Character", 1}, {"auto_increment", "Character", 2}, {"auto_increment", "Log", 1},
      {"next_post_id", "Character", 1},  // same name, another category: independent
      {"next_post_id", "L42", 1},         {"auto_increment", "Character", 3}, {"next_post_id", "L42", 2},
  };
  for (const auto& d : draws) {
    auto value = Next(d.category, d.name);
    ASSERT_TRUE(value) << value.error().message();
    EXPECT_EQ(*value, d.expected) << d.category << "." << d.name;
  }
}

TEST_F(CounterTest, StoresTheKeyAndA32BitValueInOneCommand) {
  const uint64_t before = mongo::CommandsSent();
  ASSERT_EQ(Next("auto_increment", "Change").value(), 1);
  // A separate read and write would take two commands and let two callers draw the same number.
  EXPECT_EQ(mongo::CommandsSent() - before, 1u) << "one find-and-modify per draw";
  auto stored = counters().FindOne(mongo::Filter("_id", "auto_increment.Change"));
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->view().ToJson(), R"({ "_id" : "auto_increment.Change", "value" : 1 })");
  // The JSON shows a bare number, so the integer's width is checked on the element itself.
  EXPECT_EQ(bson_iter_type(&stored->view().Find("value")->iter()), BSON_TYPE_INT32);
}

TEST_F(CounterTest, GoesOnFromAStoredValue) {
  struct Case {
    const char* name;
    mongo::Doc stored;
    int64_t next;
  };
  Case cases[] = {
      {"set to 100", std::move(mongo::Builder().Str("_id", "auto_increment.A").Int32("value", 100)).Build(), 101},
      {"beyond 32 bits",
       std::move(mongo::Builder().Str("_id", "auto_increment.B").Int64("value", 5000000000LL)).Build(), 5000000001LL},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(counters().InsertOne(c.stored));
    // The literal has 14 characters, but sizeof also counts its closing null and gives 15. That
    // skips the dot as well, so "auto_increment.A" yields "A".
    const std::string name = c.stored.view().GetString("_id").value().substr(sizeof("auto_increment"));
    EXPECT_EQ(Next("auto_increment", name).value(), c.next) << c.name;
  }
}

TEST_F(CounterTest, ConcurrentDrawsAreDistinctAndGapFree) {
  constexpr int kThreads = 8;
  constexpr int kDraws = 40;
  std::vector<std::vector<int64_t>> drawn(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDraws; ++i) {
        auto value = Next("next_post_id", "Lconcurrent");  // a new counter: the first draws race to create it
        if (!value) {
          // The error goes into the thread's own slot and is checked after the join, so the
          // threads share no container element and need no lock.
          errors[t] = value.error().message();
          return;
        }
        drawn[t].push_back(*value);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<int64_t> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "") << "thread " << t;
    // Other threads take numbers in between, so a thread may see gaps, but its own numbers must
    // never go down.
    EXPECT_TRUE(std::is_sorted(drawn[t].begin(), drawn[t].end())) << "each thread sees its numbers rise";
    all.insert(all.end(), drawn[t].begin(), drawn[t].end());
  }
  std::sort(all.begin(), all.end());
  // Eight threads with 40 draws each must yield exactly 1 to 320. Comparing the sorted numbers
  // with that run finds duplicates and gaps alike.
  std::vector<int64_t> expected(kThreads * kDraws);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace taldex::counter
