/*
 * Runs the story model against a real collection, checking both the record in memory and what the
 * database holds. A typical test builds a story with New or MakeStory, changes it through its own
 * methods, then reads it again with FindID and compares whole records. Where a call must be
 * refused early, or an edit has nothing to write, the tests compare mongo::CommandsSent() before
 * and after, so they prove that no command left the process. The later tests cover stale records:
 * a story removed underneath its record, and two copies racing to add one tag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "mongo/error.h"
#include "mongo/monitor.h"
#include "story_fixture.h"

namespace taldex::story {
namespace {

using testing::Names;
using testing::StoryTest;

TEST_F(StoryTest, NewStoresTheLayoutAndReadsBackTheSame) {
  // Microseconds and a +02:00 offset are both deliberate: storage keeps UTC milliseconds, so
  // 20:05:12.345678+02:00 becomes 18:05:12.345Z and the last three digits are lost.
  const base::Time created = At("2018-03-04T20:05:12.345678+02:00");
  auto story = New("The Fall", "ada", "Story", true, false, {{"Character", "Ada"}, {"Location", "Hall"}}, created,
                   base::Time{});
  ASSERT_TRUE(story) << story.error().message();
  // The ID is made by New, so its value can't be predicted; only its length is fixed, and the
  // expected JSON below splices it in.
  EXPECT_EQ(story->ID.size(), 16u);
  EXPECT_EQ(story->CreatedDate, created);  // the caller's value, full precision
  EXPECT_EQ(story->UpdatedDate, created);
  // Tags keep kind before name; the zero fictional date is left out.
  EXPECT_EQ(StoredJson(StoredStories(), story->ID),
            R"({ "_id" : ")" + story->ID +
                R"(", "author" : "ada", "name" : "The Fall", "category" : "Story", "open" : false, "listed" : true, )"
                R"("tags" : [ { "kind" : "Character", "name" : "Ada" }, { "kind" : "Location", "name" : "Hall" } ], )"
                R"("createdDate" : { "$date" : "2018-03-04T18:05:12.345Z" }, )"
                R"("updatedDate" : { "$date" : "2018-03-04T18:05:12.345Z" } })");

  auto found = FindID(story->ID);
  ASSERT_TRUE(found) << found.error().message();
  // The returned record still has microseconds while the one read back has not, so both dates are
  // cut to the stored precision before the whole records are compared.
  Story expected = *story;
  expected.CreatedDate = expected.UpdatedDate = Millis(1520186712345);  // UTC milliseconds
  EXPECT_EQ(*found, expected);
  EXPECT_TRUE(found->FictionalDate.IsZero());
}

TEST_F(StoryTest, NewWithoutTagsStoresAnEmptyListAndKeepsAFictionalDate) {
  // Whole milliseconds survive storage unchanged, so this record can be compared directly with the
  // one read back. The fictional date is five seconds before 1970: negative, but not zero, so it
  // must be stored.
  Story story = MakeStory("Plain", "bo", false, {}, Millis(1000), Millis(-5000));
  auto json = StoredJson(StoredStories(), story.ID);
  EXPECT_NE(json.find(R"("tags" : [  ])"), std::string::npos) << json;
  // Extended JSON writes a date before 1970 as a $numberLong instead of ISO text, hence the
  // different form from the dates in the test above.
  EXPECT_NE(json.find(R"("fictionalDate" : { "$date" : { "$numberLong" : "-5000" } })"), std::string::npos) << json;
  EXPECT_EQ(FindID(story.ID).value(), story);

  // Duplicate tags are stored as given.
  Story twice = MakeStory("Twice", "bo", true, {{"Event", "War"}, {"Event", "War"}});
  EXPECT_EQ(FindID(twice.ID).value().Tags.size(), 2u);
}

TEST_F(StoryTest, FindIDOfAnUnknownStoryIsNotFound) {
  auto missing = FindID("S000000000000000");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(mongo::kNotFound));
  EXPECT_EQ(missing.error().message(), "not found");
}

// The six stories are inserted out of update order, so a result in insertion order would fail. By
// update time they run f, a, b, c, d, e, with d and e unlisted.
TEST_F(StoryTest, ListAppliesEveryConditionNewestUpdateFirst) {
  const Tag ada{"Character", "Ada"}, bo{"Character", "Bo"}, hall{"Location", "Hall"};
  const base::Time march = At("2018-03-01T00:00:00Z"), april = At("2018-04-01T00:00:00Z");
  // name, author, listed, tags, updated (ms), fictional date, open, category
  MakeStory("a", "ada", true, {ada}, Millis(5000), march, false, "Story");
  MakeStory("b", "ada", true, {bo, hall}, Millis(4000), april, true, "News");
  // 12:00+05:00 is 07:00Z, exactly the bound used by the "earliest only" and "latest only" cases.
  // The first includes c and the second leaves it out, which pins an inclusive start and an
  // exclusive end.
  MakeStory("c", "bo", true, {hall}, Millis(3000), At("2018-03-15T12:00:00+05:00"), true, "Story");
  MakeStory("d", "bo", false, {ada}, Millis(2000), march, false, "Story");
  MakeStory("e", "ada", false, {}, Millis(1000), base::Time{}, true, "Info");
  // The lower-case tag must match neither {"Character", "Ada"} nor {"Character", "ada"}, since
  // kind and name both compare exactly. Having no fictional date, f also drops out of every date
  // range, even one with only a latest bound.
  MakeStory("f", "cy", true, {{"character", "ada"}}, Millis(6000), base::Time{}, false, "Story");

  struct Case {
    const char* what;
    std::string author, category;
    std::vector<Tag> tags;
    // A zero time leaves that end of the range open.
    base::Time earliest, latest;
    // This switches between the two groups: false gives listed stories only, true gives unlisted
    // ones only, and no value gives both.
    bool unlisted;
    // Three states are needed: unset puts no condition on the story, whereas false asks for closed
    // stories only.
    std::optional<bool> open;
    int64_t limit;
    std::vector<std::string> names;
  };
  const base::Time none{};
  // Conditions combine with "and", while the tags inside one condition combine with "or". In
  // "several", author ada, tag Bo and open leave just b. In the half-open range, b is dated
  // exactly at the April bound and so is excluded.
  const Case cases[] = {
      {"nothing set: every listed story", "", "", {}, none, none, false, {}, 0, {"f", "a", "b", "c"}},
      {"unlisted only", "", "", {}, none, none, true, {}, 0, {"d", "e"}},
      {"author", "ada", "", {}, none, none, false, {}, 0, {"a", "b"}},
      {"author of unlisted", "ada", "", {}, none, none, true, {}, 0, {"e"}},
      {"category", "", "Story", {}, none, none, false, {}, 0, {"f", "a", "c"}},
      {"any one tag", "", "", {ada, hall}, none, none, false, {}, 0, {"a", "b", "c"}},
      {"tags compare exactly", "", "", {{"Character", "ada"}}, none, none, false, {}, 0, {}},
      {"half-open range", "", "", {}, march, april, false, {}, 0, {"a", "c"}},
      {"earliest only", "", "", {}, At("2018-03-15T07:00:00Z"), none, false, {}, 0, {"b", "c"}},
      {"latest only", "", "", {}, none, At("2018-03-15T07:00:00Z"), false, {}, 0, {"a"}},
      {"open", "", "", {}, none, none, false, true, 0, {"b", "c"}},
      {"closed", "", "", {}, none, none, false, false, 0, {"f", "a"}},
      {"limit", "", "", {}, none, none, false, {}, 2, {"f", "a"}},
      {"several", "ada", "", {bo}, none, none, false, true, 1, {"b"}},
  };
  for (const Case& c : cases) {
    auto listed = List({.Author = c.author,
                        .Category = c.category,
                        .Tags = c.tags,
                        .EarliestFictionalDate = c.earliest,
                        .LatestFictionalDate = c.latest,
                        .Unlisted = c.unlisted,
                        .Open = c.open,
                        .Limit = c.limit});
    // Stops at the first failed query, because the next line dereferences the result.
    ASSERT_TRUE(listed) << c.what << ": " << listed.error().message();
    EXPECT_EQ(Names(*listed), c.names) << c.what;
  }
}

// The story "both" matches two of the requested tags, so a search made tag by tag would give it
// twice. With a limit of 1 the newest story must fill the single place, so the limit counts
// stories, not tag matches.
TEST_F(StoryTest, ListWithAnyTagsReturnsEachStoryOnceAndHonoursTheLimit) {
  const Tag ada{"Character", "Ada"}, bo{"Character", "Bo"};
  MakeStory("both", "ada", true, {ada, bo}, Millis(3000));
  MakeStory("one", "ada", true, {bo}, Millis(2000));
  EXPECT_EQ(Names(List({.Tags = {ada, bo}}).value()), (std::vector<std::string>{"both", "one"}));
  EXPECT_EQ(Names(List({.Tags = {ada, bo}, .Limit = 1}).value()), (std::vector<std::string>{"both"}));
}

TEST_F(StoryTest, ListRefusesANegativeLimit) {
  const uint64_t before = mongo::CommandsSent();
  auto refused = List({.Limit = -1});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kNegativeLimit));
  EXPECT_EQ(refused.error().message(), "Limit cannot be negative");
  EXPECT_EQ(mongo::CommandsSent(), before) << "refused before the database is asked";
}

TEST_F(StoryTest, TagsWithAnEmptyKindOrNameAreRefusedBeforeAnyWrite) {
  Story story = MakeStory("Tagged", "ada", true, {{"Character", "Ada"}});
  const Story copy = story;
  // Covers an empty kind, an empty name and both empty, since either one alone makes a tag
  // incomplete.
  const Tag incomplete[] = {{"", "Ada"}, {"Character", ""}, {"", ""}};
  for (const Tag& tag : incomplete) {
    SCOPED_TRACE(tag.Kind + "/" + tag.Name);
    const uint64_t before = mongo::CommandsSent();
    // A complete tag comes first, so a check of only the first entry would let this list through.
    auto made = New("n", "ada", "Story", true, false, {{"Event", "War"}, tag}, Millis(1000), {});
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().Is(kTagIncomplete));
    EXPECT_EQ(made.error().message(), "Tag kind and name cannot be empty");
    auto added = story.AddTag(tag);
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().Is(kTagIncomplete));
    EXPECT_EQ(mongo::CommandsSent(), before) << "nothing reaches the database";
    EXPECT_EQ(story, copy);
  }
  // An empty filter counts the whole collection: the one story made at the top, and none from the
  // three refused calls to New.
  EXPECT_EQ(StoredStories().Count(mongo::Doc()).value(), 1);

  // A stored tag of that kind, from older data, still reads and goes.
  mongo::Builder push;
  // Pushes straight into the collection, because AddTag would refuse an empty name. The record in
  // story doesn't learn of this, so the test reads a new one before removing the tag.
  push.Doc("$push", [](mongo::Builder& p) { p.Doc("tags", [](mongo::Builder& t) { t.Str("kind", "Event").Str("name", ""); }); });
  ASSERT_TRUE(StoredStories().UpdateOne(mongo::Filter("_id", story.ID), std::move(push).Build()));
  Story stored = FindID(story.ID).value();
  EXPECT_EQ(stored.Tags, (std::vector<Tag>{{"Character", "Ada"}, {"Event", ""}}));
  ASSERT_TRUE(stored.RemoveTag({"Event", ""}));
  EXPECT_EQ(FindID(story.ID).value().Tags, (std::vector<Tag>{{"Character", "Ada"}}));
}

// Hall and Ada each occur in two listed stories but come back once, and the unlisted story's Event
// tag must not show. Sorting is by kind, then name, with capitals before small letters, so "ada"
// follows "Bo".
TEST_F(StoryTest, ListTagsGivesEachTagOfListedStoriesOnceSorted) {
  MakeStory("a", "ada", true, {{"Location", "Hall"}, {"Character", "Bo"}, {"Character", "Ada"}});
  MakeStory("b", "ada", true, {{"Character", "Ada"}, {"Location", "Hall"}, {"Character", "ada"}});
  MakeStory("hidden", "ada", false, {{"Event", "Secret"}});
  MakeStory("bare", "ada", true, {});
  auto tags = ListTags();
  ASSERT_TRUE(tags) << tags.error().message();
  EXPECT_EQ(*tags, (std::vector<Tag>{{"Character", "Ada"}, {"Character", "Bo"}, {"Character", "ada"},
                                     {"Location", "Hall"}}));
}

TEST_F(StoryTest, EditWritesOnlyWhatDiffers) {
  const base::Time date = At("2018-03-01T12:00:00Z");
  Story story = MakeStory("Old", "ada", true, {}, Millis(1000), date);
  const Story original = story;

  const uint64_t before = mongo::CommandsSent();
  // An empty optional means "leave this field alone"; a given value is written only if it differs
  // from the record's.
  ASSERT_TRUE(story.Edit({}, {}, {}, {}, {}));
  ASSERT_TRUE(story.Edit("Old", "Story", true, false, At("2018-03-01T14:00:00+02:00")));  // same instant
  EXPECT_EQ(mongo::CommandsSent(), before) << "an edit that changes nothing must not reach the database";
  EXPECT_EQ(story, original);

  ASSERT_TRUE(story.Edit({}, "News", {}, {}, {}));
  // The expected record is built from the original by hand, so a change to a field that was not
  // asked for fails the comparison.
  Story expected = original;
  expected.Category = "News";
  EXPECT_EQ(story, expected);
  EXPECT_EQ(FindID(story.ID).value(), expected);

  const base::Time later = At("2019-01-01T00:00:00Z");
  ASSERT_TRUE(story.Edit("New", {}, false, true, later));
  expected.Name = "New";
  expected.Listed = false;
  expected.Open = true;
  expected.FictionalDate = later;
  EXPECT_EQ(story, expected);
  EXPECT_EQ(FindID(story.ID).value(), expected);  // author and both dates untouched
}

TEST_F(StoryTest, AFailedWriteLeavesTheRecordAsItWas) {
  Story story = MakeStory("Gone", "ada", true, {{"Event", "War"}});
  // Remove deletes the stored document but leaves this record filled in, which makes it a stale
  // copy for the calls below.
  ASSERT_TRUE(story.Remove());
  const Story copy = story;
  struct Case {
    const char* what;
    base::Status status;
  };
  // The four calls run here, in order, while the array is built; the loop only checks their
  // answers. Peace is new to the record and War is held by it, so neither tag call can be answered
  // with a tag error instead of "not found".
  const Case cases[] = {
      {"edit", story.Edit("Other", {}, {}, {}, {})},
      {"add tag", story.AddTag({"Event", "Peace"})},
      {"remove tag", story.RemoveTag({"Event", "War"})},
      {"remove", story.Remove()},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.status) << c.what;
    EXPECT_TRUE(c.status.error().Is(mongo::kNotFound)) << c.what << ": " << c.status.error().message();
  }
  EXPECT_EQ(story, copy);
}

TEST_F(StoryTest, TagsAreAddedOnceAndRemovedByValue) {
  Story story = MakeStory("Tagged", "ada", true, {{"Character", "Ada"}});
  ASSERT_TRUE(story.AddTag({"Location", "Hall"}));
  auto again = story.AddTag({"Character", "Ada"});
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(kTagExists));
  EXPECT_EQ(again.error().message(), "Tag already exists");
  ASSERT_TRUE(story.AddTag({"Character", "ada"}));  // letter case makes another tag
  ASSERT_TRUE(story.AddTag({"Event", "War"}));
  // New tags go to the end, and the refused duplicate leaves no trace.
  EXPECT_EQ(story.Tags, (std::vector<Tag>{{"Character", "Ada"}, {"Location", "Hall"}, {"Character", "ada"},
                                          {"Event", "War"}}));
  EXPECT_EQ(FindID(story.ID).value(), story);

  ASSERT_TRUE(story.RemoveTag({"Location", "Hall"}));
  EXPECT_EQ(story.Tags, (std::vector<Tag>{{"Character", "Ada"}, {"Character", "ada"}, {"Event", "War"}}));
  EXPECT_EQ(FindID(story.ID).value(), story);
  auto missing = story.RemoveTag({"Location", "Hall"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(kTagMissing));
  EXPECT_EQ(missing.error().message(), "Tag does not exist");
}

TEST_F(StoryTest, RemoveTagPullsEveryStoredCopy) {
  // The two War copies stand on either side of another tag, so removing just the first match or a
  // neighbouring run would leave one behind.
  Story story = MakeStory("Twice", "ada", true, {{"Event", "War"}, {"Character", "Ada"}, {"Event", "War"}});
  ASSERT_TRUE(story.RemoveTag({"Event", "War"}));
  EXPECT_EQ(FindID(story.ID).value().Tags, (std::vector<Tag>{{"Character", "Ada"}}));
  EXPECT_EQ(story.Tags, (std::vector<Tag>{{"Character", "Ada"}})) << "the record holds what is stored";
  auto again = story.RemoveTag({"Event", "War"});
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(kTagMissing));
}

TEST_F(StoryTest, AdditionsOfOneTagRacingStoreItOnce) {
  Story first = MakeStory("Raced", "ada", true, {{"Character", "Ada"}});
  Story second = first;  // another request's copy, tested before the first one wrote
  base::Status racing;
  // Lets the watcher act once. The second copy's own write passes through the same watcher, which
  // would otherwise call AddTag again without end.
  std::atomic<bool> raced = false;
  // Before the first write of the story is sent, the other request adds the tag.
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    if (started.command.GetString(started.name).value_or("") != "story.stories") return;
    // The exchange comes last so that a read doesn't use up the single turn; only a write to the
    // stories sets the flag.
    if ((started.name != "update" && started.name != "findAndModify") || raced.exchange(true)) return;
    racing = second.AddTag({"Event", "War"});
  });
  auto added = first.AddTag({"Event", "War"});
  // The watcher holds references to locals of this test, so it is cleared before the first ASSERT,
  // which may return early.
  mongo::SetCommandWatcher(nullptr);
  ASSERT_TRUE(racing) << racing.error().message();
  ASSERT_FALSE(added) << "both additions answered success";
  // The first record never held War, so this answer can only come from the state of the database
  // at the moment of the write.
  EXPECT_TRUE(added.error().Is(kTagExists)) << added.error().message();
  EXPECT_EQ(FindID(first.ID).value().Tags, (std::vector<Tag>{{"Character", "Ada"}, {"Event", "War"}}));
  EXPECT_EQ(first.Tags, (std::vector<Tag>{{"Character", "Ada"}}));

  // A story gone meanwhile is "not found", not a tag that exists.
  ASSERT_TRUE(second.Remove());
  auto gone = first.AddTag({"Location", "Hall"});
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Is(mongo::kNotFound)) << gone.error().message();
}

TEST_F(StoryTest, RemoveLeavesTheChapters) {
  Story story = MakeStory("Short");
  auto chapter = story.AddChapter("One", "ada", "text", Millis(2000), {});
  ASSERT_TRUE(chapter) << chapter.error().message();
  ASSERT_TRUE(story.Remove());
  EXPECT_TRUE(FindID(story.ID).error().Is(mongo::kNotFound));
  EXPECT_EQ(FindChapterID(chapter->ID).value(), *chapter);
  // Chapters still answers from the removed story's record, so chapters are found without the
  // story document.
  EXPECT_EQ(story.Chapters().value(), std::vector<Chapter>{*chapter});
}

TEST_F(StoryTest, ClientTextIsAlwaysAValue) {
  const std::string op = "$gt";
  const Tag odd{"$ne", R"({"$ne": null})"};
  // A decoy: if "$gt" or "$ne" were read as an operator, a query below could match this story too,
  // and the exact name lists would fail.
  MakeStory("plain", "ada", true, {{"Character", "Ada"}});
  MakeStory(op, op, true, {odd}, Millis(3000), {}, false, op);
  EXPECT_TRUE(FindID(op).error().Is(mongo::kNotFound));
  EXPECT_EQ(Names(List({.Author = op}).value()), std::vector<std::string>{op});
  EXPECT_EQ(Names(List({.Category = op}).value()), std::vector<std::string>{op});
  EXPECT_EQ(Names(List({.Tags = {odd}}).value()), std::vector<std::string>{op});
}

}  // namespace
}  // namespace taldex::story
