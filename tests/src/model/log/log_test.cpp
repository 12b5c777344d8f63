/*
 * Covers the life of a log against the database: creation with its numbering, lookup, listing and
 * search, editing and removal. Logs have two identifiers, a long one built from time and channel
 * and a short numbered one, and posts may refer to either, so lookups and removals are tried with
 * both. Several cases write records directly to set up states that the normal calls would not
 * produce. Two of them lean on the driver's side, by counting commands or watching deletes, to
 * show what reaches the database and in which order.
 */
#include <mutex>
#include <set>

#include "log_fixture.h"
#include "mongo/monitor.h"

namespace taldex::log {
namespace {

using testing::At;
using testing::LogTest;

// A failed result is reported as a test failure and then treated as an empty list, so the caller's
// comparison still runs.
std::vector<std::string> ShortIDs(const base::Result<std::vector<Log>>& logs) {
  EXPECT_TRUE(logs) << logs.error().message();
  std::vector<std::string> ids;
  for (const Log& log : logs.value_or(std::vector<Log>{})) ids.push_back(log.ShortID);
  return ids;
}

TEST_F(LogTest, NewNumbersShortIDsEnsuresTheChannelAndStoresTheLayout) {
  // Created closed, so that the second log, which is open, can show that an existing channel keeps
  // its own flag.
  ASSERT_TRUE(channel::New("#quiet", false, true, "", ""));
  auto first = New(At("2018-03-04T22:05:12.345+02:00"), "#tavern", "Night", "", "Cards", true);
  ASSERT_TRUE(first) << first.error().message();
  // The time is turned into UTC first: 22:05:12.345 at +02:00 becomes 200512345. The channel
  // follows without its hash sign.
  EXPECT_EQ(first->ID, "2018-03-04_200512345_tavern");
  EXPECT_EQ(first->ShortID, "L1");
  EXPECT_TRUE(first->CharacterIDs.empty());
  auto stored = Logs().FindOne(mongo::Filter("_id", first->ID));
  ASSERT_TRUE(stored);
  // Comparing the whole text also fixes the order of the fields and shows that an empty event is
  // left out, while an empty character list is stored.
  EXPECT_EQ(stored->view().ToJson(),
            R"({ "_id" : "2018-03-04_200512345_tavern", "shortId" : "L1", "date" : { "$date" : )"
            R"("2018-03-04T20:05:12.345Z" }, "channel" : "#tavern", "title" : "Night", "description" : "Cards", )"
            R"("open" : true, "characterIds" : [  ] })");
  // A new channel takes the log's open flag; an existing one is left alone.
  EXPECT_EQ(channel::FindName("#tavern").value(), (channel::Channel{"#tavern", true, false, "", ""}));

  auto second = New(At("2018-03-05T20:00:00Z"), "#quiet", "", "", "", true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ShortID, "L2");
  EXPECT_EQ(channel::FindName("#quiet").value(), (channel::Channel{"#quiet", false, true, "", ""}));
}

TEST_F(LogTest, NewFailuresWriteNoLogAndSkipTheirNumber) {
  MakeLog("#tavern", "2018-03-04T20:05:12.345Z");
  // Identifiers go down to the millisecond: .345678 is cut to .345, which gives the same
  // identifier as the log above.
  auto same_millisecond = New(At("2018-03-04T20:05:12.345678Z"), "#tavern", "", "", "", false);
  ASSERT_FALSE(same_millisecond);
  EXPECT_TRUE(mongo::IsDuplicateKey(same_millisecond.error())) << same_millisecond.error().message();

  auto bad_channel = New(At("2018-03-04T20:05:12Z"), "ab", "", "", "", false);
  ASSERT_FALSE(bad_channel);
  EXPECT_EQ(bad_channel.error().message(), "Invalid channel name");

  EXPECT_EQ(Logs().Count(mongo::Doc()).value(), 1);
  // The first log took L1 and the two failures used up L2 and L3. Numbers are therefore never
  // handed out twice, but they can have gaps.
  EXPECT_EQ(MakeLog("#tavern", "2018-03-06T00:00:00Z").ShortID, "L4");
}

TEST_F(LogTest, FindIDTakesEitherIdentifier) {
  const Log log = MakeLog();
  EXPECT_EQ(FindID(log.ID).value(), log);
  EXPECT_EQ(FindID(log.ShortID).value(), log);
  // Text that looks like a query operator must be compared as a plain value; taken as an operator,
  // it could match a log that was not asked for.
  for (const std::string& unknown : {std::string("L99"), std::string("$gt"), std::string(R"({"$ne": null})")}) {
    auto found = FindID(unknown);
    ASSERT_FALSE(found) << unknown;
    EXPECT_EQ(found.error().message(), "not found");
  }
}

// Created out of date order, as L1, L2 and L3 for the 2nd, 4th and 3rd of March, so sorting by
// number would give another result. A limit of 0 means no limit.
TEST_F(LogTest, ListIsNewestFirstWithALimit) {
  MakeLog("#tavern", "2018-03-02T00:00:00Z");
  MakeLog("#tavern", "2018-03-04T00:00:00Z");
  MakeLog("#tavern", "2018-03-03T00:00:00Z");
  EXPECT_EQ(ShortIDs(List(0)), (std::vector<std::string>{"L2", "L3", "L1"}));
  EXPECT_EQ(ShortIDs(List(2)), (std::vector<std::string>{"L2", "L3"}));
}

TEST_F(LogTest, ListSearchCombinesTheGivenConditions) {
  auto l1 = New(At("2018-03-01T00:00:00Z"), "#tavern", "", "Feast", "", true).value();
  auto l2 = New(At("2018-03-02T00:00:00Z"), "#tavern", "", "", "", false).value();
  auto l3 = New(At("2018-03-03T00:00:00Z"), "#market", "", "Feast", "", false).value();
  // Writes the list straight into the record, so the search can be tested without characters or
  // posts to derive it from.
  auto set_characters = [&](const Log& log, std::vector<std::string> ids) {
    mongo::Builder update;
    update.Doc("$set", [&](mongo::Builder& set) { set.Strings("characterIds", ids); });
    ASSERT_TRUE(Logs().UpdateOne(mongo::Filter("_id", log.ID), std::move(update).Build()));
  };
  set_characters(l1, {"C1", "C2"});
  set_characters(l2, {"C1"});
  set_characters(l3, {"C2", "C3"});

  struct Case {
    const char* name;
    std::vector<std::string> channels, characters, events;
    bool open;
    int64_t limit;
    std::vector<std::string> expected;
  };
  // Channels and events match if one of the given values fits, while characters must all be
  // present: C1 with C2 leaves only L1. An empty list sets no condition, and open set to false
  // means either state, not closed logs only.
  const Case cases[] = {
      {"nothing", {}, {}, {}, false, 0, {"L3", "L2", "L1"}},
      {"limit", {}, {}, {}, false, 2, {"L3", "L2"}},
      {"channels", {"#tavern", "#none"}, {}, {}, false, 0, {"L2", "L1"}},
      {"events", {}, {}, {"Feast"}, false, 0, {"L3", "L1"}},
      {"every character", {}, {"C1", "C2"}, {}, false, 0, {"L1"}},
      {"one character", {}, {"C2"}, {}, false, 0, {"L3", "L1"}},
      {"open", {}, {}, {}, true, 0, {"L1"}},
      {"together", {"#tavern"}, {"C1"}, {"Feast"}, false, 0, {"L1"}},
      {"operator-looking values", {"$gt"}, {}, {R"({"$ne": null})"}, false, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortIDs(ListSearch("", c.channels, c.characters, c.events, c.open, c.limit)), c.expected) << c.name;
  }
}

// Searching for dragons also finds dragon, so words are matched by their stem. The hit in L2 is
// stored under the long identifier and must still lead to its log. Results stay newest first and
// the other conditions still apply.
TALDEX_REAL_MONGO_TEST_F(LogTest, ListSearchFindsLogsByTheTextOfTheirPosts) {
  const Log l1 = MakeLog("#tavern", "2018-03-01T00:00:00Z");
  const Log l2 = MakeLog("#tavern", "2018-03-02T00:00:00Z");
  const Log l3 = MakeLog("#market", "2018-03-03T00:00:00Z");
  Add(l1, "Tia", "The dragon sleeps");
  AddUnderLongID(l2, "Pold1", "Ren", "A dragon flies", 1);
  Add(l3, "Kai", "Bread for sale");
  EXPECT_EQ(ShortIDs(ListSearch("dragons", {}, {}, {}, false, 0)), (std::vector<std::string>{"L2", "L1"}));
  EXPECT_EQ(ShortIDs(ListSearch("dragon", {"#tavern"}, {}, {}, false, 1)), std::vector<std::string>{"L2"});
  EXPECT_TRUE(ShortIDs(ListSearch("unicorn", {}, {}, {}, false, 0)).empty());
}

TEST_F(LogTest, EditWritesOnlyWhatDiffers) {
  auto log = New(At("2018-03-01T00:00:00Z"), "#tavern", "Title", "Feast", "Desc", true).value();
  // The two edits below leave this count as it is, which shows that they are settled by comparing
  // with the values in memory.
  const uint64_t before = mongo::CommandsSent();
  // An argument left empty means that the field is kept.
  ASSERT_TRUE(log.Edit({}, {}, {}, {}));
  ASSERT_TRUE(log.Edit(std::string("Title"), std::string("Feast"), std::string("Desc"), true));
  EXPECT_EQ(mongo::CommandsSent(), before) << "an edit that changes nothing must not reach the database";

  // An empty string is a value like any other and clears the title, unlike the missing event,
  // which stays Feast.
  ASSERT_TRUE(log.Edit(std::string(""), {}, std::string("New"), false));
  EXPECT_EQ(log.Title, "");
  EXPECT_EQ(log.Description, "New");
  EXPECT_EQ(log.Event, "Feast");
  EXPECT_FALSE(log.Open);
  EXPECT_EQ(FindID(log.ShortID).value(), log);

  ASSERT_TRUE(log.Remove());
  // A failed edit must not change the object in memory, or it would show values that were never
  // stored.
  const Log kept = log;
  auto failed = log.Edit(std::string("Other"), {}, {}, true);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Is(mongo::kNotFound));
  EXPECT_EQ(log, kept);
}

TEST_F(LogTest, RemoveTakesThePostsUnderEitherIdentifier) {
  const Log log = MakeLog("#tavern", "2018-03-01T00:00:00Z");
  const Log other = MakeLog("#tavern", "2018-03-02T00:00:00Z");
  Add(log, "Tia", "short");
  AddUnderLongID(log, "Pold1", "Tia", "long", 2);
  Add(other, "Ren", "stays");
  ASSERT_TRUE(log.Remove());
  EXPECT_TRUE(FindID(log.ID).error().Is(mongo::kNotFound));
  // Of the three posts only the one in the other log is left, so both of this log's posts went,
  // whichever identifier they were stored under.
  EXPECT_EQ(StoredPosts().Count(mongo::Doc()).value(), 1);
  EXPECT_EQ(Order(other), "stays1");
  EXPECT_TRUE(log.Remove().error().Is(mongo::kNotFound));
}

TEST_F(LogTest, RemoveDeletesThePostsBeforeTheLog) {
  // Should the posts' deletion fail, the log must still be there for a retry:
  // a log gone first leaves posts that no call can reach.
  const Log log = MakeLog();
  Add(log, "Tia", "one");
  std::mutex mutex;
  std::vector<std::string> deletes;
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    if (started.name != "delete" || started.database != db().name()) return;
    std::lock_guard guard(mutex);
    deletes.push_back(started.command.GetString("delete").value_or("?"));
  });
  // The result is kept and checked only after the watcher is cleared, so that a failed assertion
  // cannot return while the watcher still refers to these locals.
  auto removed = log.Remove();
  mongo::SetCommandWatcher(nullptr);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(deletes, (std::vector<std::string>{"scrivo3.posts", "scrivo3.logs"}));
  EXPECT_EQ(StoredPosts().Count(mongo::Doc()).value(), 0);
}

TEST_F(LogTest, ALogWithoutShortIDClaimsNoPostsOfOtherLogs) {
  // Damaged data: a log stored without shortId, and a post of another such
  // log, stored with an empty logId.
  mongo::Builder damaged;
  damaged.Str("_id", "2018-03-04_200512000_attic").Time("date", At("2018-03-04T20:05:12Z")).Str("channel", "#attic");
  damaged.Bool("open", false).Strings("characterIds", {});
  ASSERT_TRUE(Logs().InsertOne(std::move(damaged).Build()));
  mongo::Builder stray;
  stray.Str("_id", "Pstray").Str("logId", "").Time("time", At("2018-03-04T20:06:00Z")).Str("kind", "text");
  stray.Str("nick", "Ren").Str("text", "not yours").Int("position", 1);
  ASSERT_TRUE(StoredPosts().InsertOne(std::move(stray).Build()));

  const Log log = FindID("2018-03-04_200512000_attic").value();
  // This is the state under test. A query for posts by both identifiers would include the empty
  // one here, and so match the stray post's empty logId.
  ASSERT_TRUE(log.ShortID.empty());
  AddUnderLongID(log, "Pown", "Tia", "own", 1);
  // The listing must leave out the stray post, although both posts have position 1.
  EXPECT_EQ(Order(log), "own1");
  ASSERT_TRUE(log.Remove());
  EXPECT_TRUE(FindPostID("Pown").error().Is(mongo::kNotFound));
  EXPECT_TRUE(FindPostID("Pstray")) << "the other log's post stays";
}

}  // namespace
}  // namespace taldex::log
