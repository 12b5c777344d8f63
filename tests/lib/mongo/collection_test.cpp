/*
 * Runs collection calls against a database and checks both what they return and what is stored
 * afterwards. Before a fixture test starts, five people are inserted, and the expected ids, counts
 * and JSON are worked out from those rows, so changing a name or age there shifts results in many
 * tests. Some tests also look at the traffic itself, either by comparing a running command count
 * before and after or by recording commands through a hook and a watcher. The last test uses no
 * fixture and shows that handles without a connection answer with an error.
 */
#include "mongo/collection.h"

#include <gtest/gtest.h>

#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/monitor.h"

#include <algorithm>
#include <mutex>
#include "support/db_fixture.h"

namespace mongo {
namespace {

// The key order _id, name, age matters: the JSON comparison of a replaced document expects exactly
// this order.
Doc Person(std::string_view id, std::string_view name, int64_t age) {
  return std::move(Builder().Str("_id", id).Str("name", name).Int("age", age)).Build();
}

// A document whose _id is missing or not a string gives "?", so it shows up as a mismatch in the
// compared list.
std::vector<std::string> Ids(const std::vector<Doc>& docs) {
  std::vector<std::string> out;
  for (const auto& d : docs) out.push_back(d.view().GetString("_id").value_or("?"));
  return out;
}

class CollectionTest : public taldex::testing::DbTest {
 protected:
  std::string DbPrefix() const override { return "mongo"; }
  void SetUp() override {
    DbTest::SetUp();
    // A skip or a fatal failure inside the base SetUp returns from that function alone, so without
    // this check the code would go on to use a database that was not set up.
    if (IsSkipped() || HasFatalFailure()) return;
    people = db().GetCollection("people");
    std::vector<Doc> docs;
    docs.push_back(Person("p1", "Anna", 30));
    docs.push_back(Person("p2", "Bert", 25));
    docs.push_back(Person("p3", "Cleo", 35));
    docs.push_back(Person("p4", "Dan", 25));
    docs.push_back(Person("p5", "Eve", 40));
    // A fatal failure in SetUp keeps googletest from running the test body, so no test works on a
    // collection that was not filled.
    ASSERT_TRUE(people.InsertMany(docs));
  }
  // Default-constructed until SetUp assigns it. A handle in that state answers kNotConnected.
  Collection people;
};

TEST_F(CollectionTest, FindWithFilterSortLimitSkipAndProjection) {
  Doc by_age = std::move(Builder().Int("age", 1).Str("_id", "x")).Build();
  // Bert and Dan are both 25, so sorting by age alone would leave their order open; _id breaks the
  // tie. The full order is p2, p4, p1, p3, p5, hence Skip(3) leaves p3 and p5, and Skip(1) with
  // Limit(2) gives p4 and p1.
  Doc order = std::move(Builder().Int("age", 1).Int("_id", 1)).Build();
  // The projection names just "name", yet _id comes back as well, because the server includes _id
  // unless it is excluded explicitly.
  Doc only_name = std::move(Builder().Int("name", 1)).Build();
  struct Case {
    Doc filter;
    FindOptions options;
    std::vector<std::string> ids;
  };
  Case cases[] = {
      {Filter("age", 25), FindOptions().Sort(order), {"p2", "p4"}},
      {Doc(), FindOptions().Sort(order).Limit(2), {"p2", "p4"}},
      {Doc(), FindOptions().Sort(order).Skip(3), {"p3", "p5"}},
      {Doc(), FindOptions().Sort(order).Skip(1).Limit(2), {"p4", "p1"}},
      {Filter("name", "Nobody"), FindOptions(), {}},
  };
  for (auto& c : cases) {
    auto found = people.Find(c.filter, c.options);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(Ids(*found), c.ids) << c.filter.view().ToJson();
  }
  auto projected = people.Find(Filter("_id", "p1"), FindOptions().Projection(only_name));
  ASSERT_TRUE(projected);
  ASSERT_EQ(projected->size(), 1u);
  EXPECT_EQ((*projected)[0].view().ToJson(), R"({ "_id" : "p1", "name" : "Anna" })");
}

TEST_F(CollectionTest, FindOneReportsNotFound) {
  auto anna = people.FindOne(Filter("name", "Anna"));
  ASSERT_TRUE(anna);
  EXPECT_EQ(anna->view().GetInt("age").value(), 30);
  // Filter builds a plain one-key document, so it also serves as a sort order: age descending puts
  // Eve, 40, first.
  auto oldest = people.FindOne(Doc(), FindOptions().Sort(Filter("age", -1)));
  EXPECT_EQ(oldest->view().GetString("_id").value(), "p5");
  // No match is an error of kind kNotFound, not an empty document, so callers must tell it apart
  // from real failures.
  auto none = people.FindOne(Filter("name", "Nobody"));
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(kNotFound));
  EXPECT_EQ(none.error().message(), "not found");
}

TEST_F(CollectionTest, CursorReadsInBatches) {
  auto cursor = people.Iterate(Doc(), FindOptions().Sort(Filter("_id", 1)).BatchSize(2));
  ASSERT_TRUE(cursor);
  std::vector<size_t> sizes;
  std::vector<std::string> ids;
  for (;;) {
    auto batch = cursor->NextBatch(2);
    ASSERT_TRUE(batch) << batch.error().message();
    // An empty batch is the end signal. Five documents read two at a time give sizes 2, 2 and 1,
    // then this.
    if (batch->empty()) break;
    sizes.push_back(batch->size());
    for (auto& id : Ids(*batch)) ids.push_back(id);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(ids, (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5"}));
  // Two layers are checked: the outer result says the read did not fail, the inner value says
  // there is no further document.
  auto after = cursor->Next();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after) << "an exhausted cursor stays at its end";
}

TEST_F(CollectionTest, CountAndDistinct) {
  EXPECT_EQ(people.Count(Doc()).value(), 5);
  EXPECT_EQ(people.Count(Filter("age", 25)).value(), 2);
  EXPECT_EQ(people.Count(Filter("age", 99)).value(), 0);
  auto ages = people.Distinct("age", Doc());
  ASSERT_TRUE(ages) << ages.error().message();
  std::vector<int64_t> values;
  for (Element e : ages->view()) values.push_back(e.AsInt().value());
  // The server promises no order for distinct values, so they are sorted before comparing. The age
  // 25 occurs twice in the data and once here.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int64_t>{25, 30, 35, 40}));
  auto names = people.DistinctStrings("name", Filter("age", 25));
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"Bert", "Dan"}));
}

TEST_F(CollectionTest, FindOneAndUpdateUpsertsAndReturnsTheNewDocument) {
  Doc inc = std::move(Builder().Doc("$inc", [](Builder& b) { b.Int32("age", 1); })).Build();
  auto updated = people.FindOneAndUpdate(Filter("_id", "p1"), inc);
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ(updated->view().GetInt("age").value(), 31);
  // ReturnNew(false) gives the document as it was before the update: 31 is returned while the
  // stored age becomes 32. The call above, without options, returned the new state.
  auto before = people.FindOneAndUpdate(Filter("_id", "p1"), inc, FindAndModifyOptions().ReturnNew(false));
  EXPECT_EQ(before->view().GetInt("age").value(), 31);
  auto missing = people.FindOneAndUpdate(Filter("_id", "p9"), inc);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(kNotFound));
  // The same filter that just failed with kNotFound now creates the document. Its _id is taken
  // from the filter, and $inc on an absent field starts from nothing, so age becomes 1.
  auto created = people.FindOneAndUpdate(Filter("_id", "p9"), inc, FindAndModifyOptions().Upsert());
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(created->view().ToJson(), R"({ "_id" : "p9", "age" : 1 })");
}

TEST_F(CollectionTest, UpdatesUpsertsAndDeletesCount) {
  Doc set_old = std::move(Builder().Doc("$set", [](Builder& b) { b.Bool("old", true); })).Build();
  auto one = people.UpdateOne(Filter("age", 25), set_old);
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->matched, 1);
  EXPECT_EQ(one->modified, 1);
  // All five match, but the person updated just above already has old set to true. The server does
  // not count a write that changes nothing, so modified is 4.
  auto many = people.UpdateMany(Doc(), set_old);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->matched, 5);
  EXPECT_EQ(many->modified, 4);
  // An update that matches nothing succeeds with a count of 0, unlike FindOneAndUpdate, which
  // reports kNotFound.
  auto none = people.UpdateOne(Filter("_id", "nobody"), set_old);
  EXPECT_EQ(none->matched, 0);

  auto inserted = people.Upsert(Filter("_id", "p6"), set_old);
  ASSERT_TRUE(inserted) << inserted.error().message();
  EXPECT_EQ(inserted->upserted, 1);
  // Upsert takes operators as well as a whole document. Given a whole one it replaces what is
  // stored, so the "old" field set by the previous upsert is gone from the JSON below.
  auto replaced = people.Upsert(Filter("_id", "p6"), Person("p6", "Finn", 20));
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(replaced->matched, 1);
  EXPECT_EQ(people.FindOne(Filter("_id", "p6"))->view().ToJson(), R"({ "_id" : "p6", "name" : "Finn", "age" : 20 })");
  auto replace = people.ReplaceOne(Filter("_id", "p6"), Person("p6", "Fred", 21));
  EXPECT_EQ(replace->modified, 1);

  // Six people are stored by now and two of them are 25. DeleteOne removes one, the next two calls
  // remove none, since "old" holds booleans and never the string "no", and five are left.
  EXPECT_EQ(people.DeleteOne(Filter("age", 25)).value(), 1);
  EXPECT_EQ(people.DeleteOne(Filter("_id", "nobody")).value(), 0);
  EXPECT_EQ(people.DeleteMany(Filter("old", "no")).value(), 0);
  EXPECT_EQ(people.Count(Doc()).value(), 5);
  EXPECT_EQ(people.DeleteMany(Doc()).value(), 5);
}

TEST_F(CollectionTest, DuplicateKeysAreRecognisable) {
  auto again = people.InsertOne(Person("p1", "Again", 1));
  ASSERT_FALSE(again);
  EXPECT_TRUE(IsDuplicateKey(again.error()));
  EXPECT_NE(again.error().message(), "duplicate key") << "the server's own text is kept";

  // The five names differ, so the unique index can be built. Renaming Bert to Anna then breaks it,
  // which shows that an update is recognised as a duplicate just like an insert.
  ASSERT_TRUE(people.CreateIndex(Index({"name"}).Unique()));
  Doc rename = std::move(Builder().Doc("$set", [](Builder& b) { b.Str("name", "Anna"); })).Build();
  auto clash = people.UpdateOne(Filter("_id", "p2"), rename);
  ASSERT_FALSE(clash);
  EXPECT_TRUE(IsDuplicateKey(clash.error())) << clash.error().message();
  auto other = people.InsertOne(Doc());  // an unrelated failure-free insert
  EXPECT_TRUE(other);
}

TEST_F(CollectionTest, BulkWriteRunsInOrderInOneCall) {
  std::vector<BulkOp> ops;
  ops.push_back(BulkOp::Insert(Person("p7", "Gus", 50)));
  ops.push_back(BulkOp::UpdateOne(Filter("_id", "p7"), std::move(Builder().Doc("$inc", [](Builder& b) {
                                    b.Int32("age", 1);
                                  })).Build()));
  ops.push_back(BulkOp::UpdateMany(Filter("age", 25), std::move(Builder().Doc("$set", [](Builder& b) {
                                     b.Bool("young", true);
                                   })).Build()));
  ops.push_back(BulkOp::Upsert(Filter("_id", "p8"), std::move(Builder().Doc("$set", [](Builder& b) {
                                 b.Str("name", "Hal");
                               })).Build()));
  ops.push_back(BulkOp::DeleteOne(Filter("_id", "p1")));
  ops.push_back(BulkOp::DeleteMany(Filter("age", 35)));
  // The six operations form three runs: one insert, three updates, two deletes. The FindOne and
  // the two Count calls below fall inside the measured span too, so the limit of 6 is three runs
  // plus three reads.
  const uint64_t before = CommandsSent();
  // Matched adds up the update of p7 and the two people aged 25, so 3; the upsert of p8 matches
  // nothing and counts as upserted. Deleted is p1 plus Cleo, 35. Five people plus two new ones
  // minus two leaves 5.
  auto result = people.BulkWrite(ops);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->inserted, 1);
  EXPECT_EQ(result->matched, 3);
  EXPECT_EQ(result->upserted, 1);
  EXPECT_EQ(result->deleted, 2);
  EXPECT_EQ(people.FindOne(Filter("_id", "p7"))->view().GetInt("age").value(), 51);
  EXPECT_EQ(people.Count(Filter("young", "x")).value(), 0);
  EXPECT_EQ(people.Count(Doc()).value(), 5);
  // Mixed kinds go as one command per run of the same kind, never one per document.
  EXPECT_LE(CommandsSent() - before, 6u);

  std::vector<BulkOp> failing;
  failing.push_back(BulkOp::Insert(Person("p2", "Dup", 1)));
  failing.push_back(BulkOp::Insert(Person("p10", "Never", 1)));
  auto stopped = people.BulkWrite(failing);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(IsDuplicateKey(stopped.error()));
  EXPECT_FALSE(people.FindOne(Filter("_id", "p10"))) << "ordered: nothing after the failure";
  // An empty list is a success, so callers need not check for it first.
  EXPECT_TRUE(people.BulkWrite({}).has_value());
}

TEST_F(CollectionTest, CreateIndexEnsures) {
  const Index plain({"name"});
  const Index compound({"name", "age"});
  ASSERT_TRUE(people.CreateIndex(plain));
  ASSERT_TRUE(people.CreateIndex(plain)) << "an equal index is fine";
  ASSERT_TRUE(people.CreateIndex(compound));
  auto indexes = people.ListIndexes();
  ASSERT_TRUE(indexes);
  std::vector<std::string> names;
  // Index names are built from the keys and their direction, as in name_1_age_1. The server adds
  // _id_ by itself.
  for (const auto& i : *indexes) names.push_back(i.view().GetString("name").value());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"_id_", "name_1", "name_1_age_1"}));
  EXPECT_FALSE(people.CreateIndex(Index({"name"}).Unique())) << "same name, other options: the server refuses";
  // An index without keys is refused.
  EXPECT_FALSE(people.CreateIndex(Index(std::vector<IndexKey>{})));
}

TEST_F(CollectionTest, AggregateAndCommandsAreCounted) {
  std::vector<std::string> seen;
  std::mutex mutex;
  SetCommandHook([&](std::string_view command, std::string_view) {
    std::lock_guard lock(mutex);
    seen.emplace_back(command);
  });
  // Only the difference is compared, because the fixture has already sent commands of its own.
  const uint64_t before = CommandsSent();
  auto first = people.FindOne(Filter("_id", "p1"));
  ASSERT_TRUE(first);
  // The pipeline is a document whose keys are the stage positions, the way BSON lays out an array,
  // so the first stage sits under "0".
  Doc pipeline = std::move(Builder().Doc("0", [](Builder& s) {
                   s.Doc("$match", [](Builder& m) { m.Int("age", 25); });
                 })).Build();
  auto matched = people.Aggregate(pipeline);
  // The lambda holds seen and mutex by reference, so the hook has to be gone before they leave
  // scope.
  SetCommandHook(nullptr);
  ASSERT_TRUE(matched) << matched.error().message();
  EXPECT_EQ(matched->size(), 2u);
  EXPECT_EQ(CommandsSent() - before, 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"find", "aggregate"}));
}

TEST_F(CollectionTest, TheWatcherSeesWholeCommandsBesideTheHook) {
  std::vector<std::string> hooked;
  std::vector<std::string> watched;
  std::mutex mutex;
  SetCommandHook([&](std::string_view command, std::string_view) {
    std::lock_guard lock(mutex);
    hooked.emplace_back(command);
  });
  SetCommandWatcher([&](const StartedCommand& started) {
    std::lock_guard lock(mutex);
    // In a command document the key named after the command holds the collection, as in find:
    // "people", so the command's name doubles as the key to look up.
    auto collection = started.command.GetString(started.name);
    // A find carries its filter at the top level. An update keeps its conditions inside a list of
    // updates, so no filter is found and "-" is recorded.
    auto filter = started.command.GetDoc("filter");
    watched.push_back(std::string(started.name) + " " + collection.value_or("?") + " " +
                      (filter ? filter->ToJson() : "-") + (started.database == db().name() ? "" : " elsewhere"));
  });
  Builder names;
  names.In("name", std::vector<std::string>{"Anna", "Eve"});
  auto found = people.Find(names.view());
  ASSERT_TRUE(people.UpdateOne(Filter("_id", "p1"), std::move(Builder().Doc("$set", [](Builder& s) {
                                 s.Int("age", 31);
                               })).Build()));
  SetCommandWatcher(nullptr);
  // Sent after the watcher is removed: it appears as the third entry in hooked and not in watched.
  ASSERT_TRUE(people.FindOne(Filter("_id", "p2")));
  SetCommandHook(nullptr);
  ASSERT_TRUE(found);
  EXPECT_EQ(watched, (std::vector<std::string>{
                         R"(find people { "name" : { "$in" : [ "Anna", "Eve" ] } })",
                         "update people -",
                     }));
  EXPECT_EQ(hooked, (std::vector<std::string>{"find", "update", "find"})) << "the hook stays when the watcher goes";
}

// A plain TEST without the fixture, so no server is needed. Default-constructed handles must
// return kNotConnected from these calls.
TEST(Collection, UnconnectedHandlesFail) {
  Collection none;
  EXPECT_TRUE(none.FindOne(Doc()).error().Is(kNotConnected));
  EXPECT_TRUE(none.InsertOne(Doc()).error().Is(kNotConnected));
  EXPECT_TRUE(Database().Drop().error().Is(kNotConnected));
  EXPECT_TRUE(Client().Ping().error().Is(kNotConnected));
}

}  // namespace
}  // namespace mongo
