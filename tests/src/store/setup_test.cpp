/*
 * Checks the start-up work on a connected database: first the central indexes are ensured, then
 * the registered set-up functions run in order. The tests read the indexes back from the server
 * instead of relying on return values alone. Some index failures are ignored and others stop the
 * set-up, and both kinds are provoked here. Each test starts with an empty registry, since
 * registered functions are state shared by the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "mongo/builder.h"
#include "store/store.h"
#include "support/db_fixture.h"

namespace taldex::store {
namespace {

// MongoDB's default index name joins every field with its direction or kind by underscores. A text
// index on channel and title alone would be channel_text_title_text.
const char* kTextIndex = "channel_text_title_text_event_text_description_text_posts.nick_text_posts.text_text";

class SetupTest : public testing::DbTest {
 protected:
  std::string DbPrefix() const override { return "store"; }
  void SetUp() override {
    // The base fixture goes first here and last in TearDown, so the database handle exists for as
    // long as the registry may refer to it.
    DbTest::SetUp();
    ClearRegistryForTesting();
  }
  void TearDown() override {
    ClearRegistryForTesting();
    DbTest::TearDown();
  }

  // Index name -> its description, per collection.
  std::map<std::string, mongo::Doc> Indexes(const std::string& collection) {
    std::map<std::string, mongo::Doc> out;
    auto list = db().GetCollection(collection).ListIndexes();
    if (!list) return out;  // no collection, no indexes
    // The name is read before the document moves, since std::move is only a cast and the move
    // happens inside emplace. An index without a name is filed under "?".
    for (auto& index : *list) out.emplace(index.view().GetString("name").value_or("?"), std::move(index));
    return out;
  }
  // The map iterates in key order, so the names come out sorted whatever order the server lists
  // them in. The expected lists are therefore alphabetical, with _id_ first because the underscore
  // sorts before lower-case letters.
  std::vector<std::string> Names(const std::string& collection) {
    std::vector<std::string> names;
    for (const auto& [name, _] : Indexes(collection)) {
      if (name != kTextIndex) names.push_back(name);  // the stand-in has no text indexes
    }
    return names;
  }
};

TEST_F(SetupTest, EnsuresTheCentralIndexesWithDefaultNames) {
  SetupStore();
  EXPECT_EQ(Names("common.characters"),
            (std::vector<std::string>{"_id_", "author_1", "name_1", "nicks_1", "shortName_1"}));
  EXPECT_EQ(Names("scrivo3.logs"), (std::vector<std::string>{"_id_", "channel_1", "channel_1_open_1", "characterIds_1",
                                                             "date_1", "event_1", "oldId_1", "open_1"}));
  EXPECT_EQ(Names("server.changes"), (std::vector<std::string>{"_id_", "date_1"}));

  auto characters = Indexes("common.characters");
  EXPECT_TRUE(characters.at("nicks_1").view().GetBool("unique").value_or(false));
  EXPECT_EQ(characters.at("nicks_1").view().GetDoc("key")->ToJson(), R"({ "nicks" : 1 })");
  auto logs = Indexes("scrivo3.logs");
  EXPECT_EQ(logs.at("channel_1_open_1").view().GetDoc("key")->ToJson(), R"({ "channel" : 1, "open" : 1 })");
  auto changes = Indexes("server.changes");
  // 1209600 seconds are 14 days (14 * 24 * 3600). The server removes a change once its date is
  // that far in the past.
  EXPECT_EQ(changes.at("date_1").view().GetInt("expireAfterSeconds").value(), 1209600);
  if (testing::HasRealMongo()) {
    EXPECT_TRUE(logs.contains(kTextIndex)) << "a real server makes the text index";
  }
}

// MongoDB accepts a request for an index that already exists with the same options and does
// nothing, which is why start-up can ask for all of them each time.
TEST_F(SetupTest, SecondStartUpChangesNothing) {
  SetupStore();
  const auto characters = Names("common.characters");
  const auto logs = Names("scrivo3.logs");
  const auto changes = Names("server.changes");
  SetupStore();
  EXPECT_EQ(Names("common.characters"), characters);
  EXPECT_EQ(Names("scrivo3.logs"), logs);
  EXPECT_EQ(Names("server.changes"), changes);
}

TEST_F(SetupTest, RunsSetUpFunctionsInRegistrationOrderWithTheDatabase) {
  std::vector<std::string> calls;
  for (const char* name : {"first", "second", "third"}) {
    // The name is captured by value because the loop variable is gone when the function runs. The
    // inner parentheses make a std::string first; name + ":" would try to add two pointers.
    HandleInit([&calls, name](const mongo::Database& handle) { calls.push_back(name + (":" + handle.name())); });
  }
  SetupStore();
  const std::string suffix = ":" + db().name();
  EXPECT_EQ(calls, (std::vector<std::string>{"first" + suffix, "second" + suffix, "third" + suffix}));
}

TEST_F(SetupTest, AFailedStopRowEndsSetUpBeforeAnySetUpFunction) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    // The order of the rows is characters, logs, changes. A failure at the characters leaves the
    // logs without date_1, while a failure at the changes comes after the logs were indexed.
    // Nothing is rolled back.
    bool logs_indexed;  // whether the rows after the characters' ran
  };
  // An existing index with the same default name but other options makes the server refuse the
  // wanted one. In the second case both C1 and C2 hold "Anna", so the unique index on nicks cannot
  // be built.
  const Case cases[] = {
      {"nicks indexed with other options",
       [&] { ASSERT_TRUE(db().GetCollection("common.characters").CreateIndex(mongo::Index({"nicks"}))); }, false},
      {"characters sharing a nick",
       [&] {
         auto characters = db().GetCollection("common.characters");
         std::vector<std::string> nicks{"Anna"};
         for (const char* id : {"C1", "C2"}) {
           ASSERT_TRUE(characters.InsertOne(std::move(mongo::Builder().Str("_id", id).Strings("nicks", nicks)).Build()));
         }
       },
       false},
      {"changes' date indexed with other options",
       [&] { ASSERT_TRUE(db().GetCollection("server.changes").CreateIndex(mongo::Index({"date"}).Unique())); }, true},
  };
  for (const auto& c : cases) {
    // Dropping the database also drops the indexes and documents of the previous case, which would
    // otherwise make this one fail for the wrong reason.
    ASSERT_TRUE(db().Drop());
    ClearRegistryForTesting();
    c.prepare();
    bool ran = false;
    HandleInit([&](const mongo::Database&) { ran = true; });
    auto status = setupDB(db());
    ASSERT_FALSE(status) << c.name;
    EXPECT_FALSE(status.error().message().empty()) << c.name;
    EXPECT_FALSE(ran) << c.name << ": no set-up function runs";
    EXPECT_EQ(Indexes("scrivo3.logs").contains("date_1"), c.logs_indexed) << c.name;
  }
}

TEST(EnsureIndex, PlainIndexFailuresAreIgnoredNeededOnesEndTheProcess) {
  const mongo::Collection unconnected;  // every call fails
  EnsureIndex(unconnected, mongo::Index({"logged"}));  // returns: the failure does not matter
  // In this style the child process runs the test binary afresh up to the death statement, instead
  // of going on from a fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EnsureIndexOrExit(unconnected, mongo::Index({"nicks"}).Unique(), "init common.characters:"),
              ::testing::ExitedWithCode(1), "[0-9:]{8} init common.characters: not connected\n$");
}

}  // namespace
}  // namespace taldex::store
