/*
 * Checks chapters in the database and their effect on the story they belong to. Adding a chapter
 * stores it and may move the story's UpdatedDate forward, both in the caller's copy and in the
 * store, even when several copies are written at once. Other tests cover the warning for closed
 * stories, listing for one or several stories, and editing and removal. Times are mostly small
 * millisecond values, so the order of events can be read from the numbers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "mongo/error.h"
#include "mongo/monitor.h"
#include "story_fixture.h"

namespace taldex::story {
namespace {

using testing::StoryTest;

TEST_F(StoryTest, AddChapterStoresTheLayout) {
  Story story = MakeStory("Saga", "ada", true, {}, Millis(1000));
  const base::Time created = At("2018-03-04T20:05:12.5+01:00");
  auto chapter = story.AddChapter("One", "ada", "# Text", created, base::Time{});
  ASSERT_TRUE(chapter) << chapter.error().message();
  EXPECT_EQ(chapter->ID.size(), 24u);
  // With no edit yet, EditedDate equals the creation time. The zero fictional date stays empty in
  // the object and has no field in the stored document below.
  EXPECT_EQ(*chapter, (Chapter{chapter->ID, story.ID, "One", "ada", "# Text", created, {}, created}));
  EXPECT_EQ(StoredJson(StoredChapters(), chapter->ID),
            R"({ "_id" : ")" + chapter->ID + R"(", "storyId" : ")" + story.ID +
                R"(", "title" : "One", "author" : "ada", "source" : "# Text", )"
                R"("createdDate" : { "$date" : "2018-03-04T19:05:12.500Z" }, )"
                R"("editedDate" : { "$date" : "2018-03-04T19:05:12.500Z" } })");

  // An empty title and source are accepted. The fictional date of 2000 ms is set, so this time the
  // field is stored, as two seconds past the epoch.
  auto with_date = story.AddChapter("", "ada", "", Millis(3000), Millis(2000));
  ASSERT_TRUE(with_date);
  EXPECT_EQ(FindChapterID(with_date->ID).value(), *with_date);
  EXPECT_NE(StoredJson(StoredChapters(), with_date->ID).find(R"("fictionalDate" : { "$date" : "1970-01-01T00:00:02Z" })"),
            std::string::npos);
}

TEST_F(StoryTest, AddChapterMovesUpdatedDateOnlyForward) {
  struct Case {
    const char* what;
    int64_t created;
    int64_t updated;  // the story's UpdatedDate afterwards, in copy and store
  };
  // The story starts with UpdatedDate 2000. A chapter from 5000 lifts it to 5000, while one from
  // 1000 leaves it at 2000.
  const Case cases[] = {{"later chapter", 5000, 5000}, {"earlier chapter", 1000, 2000}, {"same time", 2000, 2000}};
  for (const Case& c : cases) {
    Story story = MakeStory(c.what, "ada", true, {}, Millis(2000));
    ASSERT_TRUE(story.AddChapter("t", "ada", "s", Millis(c.created), {}));
    EXPECT_EQ(story.UpdatedDate, Millis(c.updated)) << c.what;
    EXPECT_EQ(FindID(story.ID).value().UpdatedDate, Millis(c.updated)) << c.what;
    EXPECT_EQ(FindID(story.ID).value().CreatedDate, Millis(2000)) << c.what;
  }
}

TEST_F(StoryTest, ChaptersAddedAtOnceNeverMoveUpdatedDateBack) {
  // Two requests hold copies of the same story; the newer chapter's write
  // lands first.
  Story first = MakeStory("Race", "ada", true, {}, Millis(1000));
  // This copy still says 1000 when its chapter from 5000 is added, after the store has reached
  // 9000. Comparing with the copy alone would set the date back to 5000, so the write has to
  // respect the stored value.
  Story second = first;
  ASSERT_TRUE(first.AddChapter("new", "ada", "", Millis(9000), {}));
  ASSERT_TRUE(second.AddChapter("old", "ada", "", Millis(5000), {}));
  EXPECT_EQ(FindID(first.ID).value().UpdatedDate, Millis(9000));

  // Many at once: the story ends at the latest of them.
  Story shared = MakeStory("Crowd", "ada", true, {}, Millis(1000));
  std::vector<std::thread> threads;
  for (int i = 1; i <= 12; ++i) {
    threads.emplace_back([&shared, i] {
      // AddChapter changes the story it is called on, so each thread works on a copy of its own
      // and only reads the shared one. The loop counter is captured by value because it moves on
      // while the threads run.
      Story copy = shared;
      EXPECT_TRUE(copy.AddChapter("c", "ada", "", base::FromUnixMillis(1000 + i * 1000), {}));
    });
  }
  // All threads must be done before the results are read, and a joinable std::thread that is
  // destroyed ends the program.
  for (auto& thread : threads) thread.join();
  // The latest chapter has i = 12, so 1000 + 12 * 1000 = 13000, whichever thread writes last.
  EXPECT_EQ(FindID(shared.ID).value().UpdatedDate, Millis(13000));
  EXPECT_EQ(shared.Chapters().value().size(), 12u);
}

// A closed story expects chapters from its own author only. Breaking this gives a warning on
// stderr but no error, and the chapter is stored all the same.
TEST_F(StoryTest, AddChapterWarnsWhenItBreaksTheOpenRule) {
  struct Case {
    const char* what;
    bool open;
    std::string author;
    bool warns;
  };
  const Case cases[] = {{"closed, owner", false, "ada", false},
                        {"closed, another author", false, "bo \"the\" \\ bard\n", true},
                        {"open, another author", true, "bo", false}};
  for (const Case& c : cases) {
    // The story is made before the capture starts, so only what AddChapter prints is compared.
    Story story = MakeStory("Tale \"q\"", "ada", true, {}, Millis(1000), {}, c.open);
    ::testing::internal::CaptureStderr();
    auto chapter = story.AddChapter("Ch\t1", c.author, "", Millis(2000), {});
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(chapter) << c.what;  // added all the same
    if (!c.warns) {
      EXPECT_EQ(log, "") << c.what;
      continue;
    }
    const std::string line = "WARNING: AddChapter is breaking Open rules (story.id=\"" + story.ID +
                             R"(", story.name="Tale \"q\"", chapter.author="bo \"the\" \\ bard\n", chapter.title="Ch\t1"))";
    // Only the end of the output is compared, because other text stands before the warning on the
    // same line.
    EXPECT_TRUE(log.ends_with(" " + line + "\n")) << log;
    // The author's name holds a line break. It must be printed as an escape, or a name could split
    // the entry in two.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line, its break escaped: " << log;
  }
}

TEST_F(StoryTest, ChaptersListOldestFirstAndOnlyTheirStory) {
  Story story = MakeStory("Book");
  Story other = MakeStory("Other");
  // The later chapter is added first, so a list in order of insertion would fail.
  auto late = story.AddChapter("late", "ada", "", Millis(9000), {});
  auto early = story.AddChapter("early", "ada", "", Millis(3000), {});
  ASSERT_TRUE(other.AddChapter("elsewhere", "ada", "", Millis(5000), {}));
  ASSERT_TRUE(late && early);
  EXPECT_EQ(ListChapterStoryID(story.ID).value(), (std::vector<Chapter>{*early, *late}));
  EXPECT_EQ(story.Chapters().value(), (std::vector<Chapter>{*early, *late}));
  // An unknown story gives an empty list, not an error.
  EXPECT_TRUE(ListChapterStoryID("S-none").value().empty());
}

TEST_F(StoryTest, ChaptersOfSeveralStoriesComeInOneRead) {
  Story book = MakeStory("Book");
  Story other = MakeStory("Other");
  Story bare = MakeStory("Bare");
  // A chapter of a story that is not asked for, which must not turn up in the result.
  MakeStory("Unasked").AddChapter("not this", "ada", "", Millis(1), {}).value();
  Chapter late = book.AddChapter("late", "ada", "", Millis(9000), {}).value();
  Chapter middle = other.AddChapter("middle", "bo", "", Millis(5000), {}).value();
  Chapter early = book.AddChapter("early", "ada", "", Millis(3000), {}).value();

  const uint64_t before = mongo::CommandsSent();
  // Neither the story without chapters nor the unknown ID adds anything or makes the call fail.
  auto chapters = ListChapterStoryIDs({other.ID, book.ID, bare.ID, "S-none"});
  ASSERT_TRUE(chapters) << chapters.error().message();
  // One command serves all four IDs; reading story by story would send more.
  EXPECT_EQ(mongo::CommandsSent() - before, 1u);
  EXPECT_EQ(*chapters, (std::vector<Chapter>{early, middle, late})) << "oldest first over all of them";

  const uint64_t empty_before = mongo::CommandsSent();
  EXPECT_TRUE(ListChapterStoryIDs({}).value().empty());
  EXPECT_EQ(mongo::CommandsSent(), empty_before) << "no stories, no read";
  EXPECT_TRUE(ListChapterStoryIDs({"$gt", R"({"$ne": null})"}).value().empty()) << "IDs are values";
}

TEST_F(StoryTest, ChapterEditAlwaysMovesEditedDate) {
  Story story = MakeStory("Book");
  Chapter chapter = story.AddChapter("Title", "ada", "Source", Millis(1000), Millis(500)).value();
  const Chapter original = chapter;

  const base::Time before = base::Now();
  // The same values are passed again, yet the edit still counts and sets a new EditedDate.
  ASSERT_TRUE(chapter.Edit("Title", "Source", Millis(500)));  // nothing else differs
  EXPECT_FALSE(chapter.EditedDate.Before(before));
  // Starts from the original and takes over only EditedDate, so a change to any other field would
  // show.
  Chapter expected = original;
  expected.EditedDate = chapter.EditedDate;
  EXPECT_EQ(chapter, expected);
  // The object may hold a finer time than the store, which keeps milliseconds. The expected value
  // is cut the same way before comparing.
  EXPECT_EQ(FindChapterID(chapter.ID).value().EditedDate, base::FromUnixMillis(base::ToUnixMillis(chapter.EditedDate)));

  // The title left out stays as it was, while the source and the fictional date are replaced.
  ASSERT_TRUE(chapter.Edit({}, "New source", At("2020-01-01T00:00:00Z")));
  expected.Source = "New source";
  expected.FictionalDate = At("2020-01-01T00:00:00Z");
  expected.EditedDate = chapter.EditedDate;
  EXPECT_EQ(chapter, expected);
  auto stored = FindChapterID(chapter.ID).value();
  EXPECT_EQ(stored.Title, "Title");
  EXPECT_EQ(stored.Source, "New source");
  EXPECT_EQ(stored.FictionalDate, expected.FictionalDate);
  EXPECT_EQ(stored.CreatedDate, Millis(1000));
}

TEST_F(StoryTest, ChapterWritesOfAGoneChapterFailAndChangeNothing) {
  Story story = MakeStory("Book");
  Chapter chapter = story.AddChapter("Title", "ada", "Source", Millis(1000), {}).value();
  ASSERT_TRUE(chapter.Remove());
  EXPECT_TRUE(FindChapterID(chapter.ID).error().Is(mongo::kNotFound));
  // Removal leaves the object's fields in place. The copy shows that the failed edit changes none
  // of them, EditedDate included.
  const Chapter copy = chapter;
  auto edited = chapter.Edit("Other", {}, {});
  ASSERT_FALSE(edited);
  EXPECT_TRUE(edited.error().Is(mongo::kNotFound));
  EXPECT_EQ(chapter, copy);
  auto again = chapter.Remove();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(mongo::kNotFound));
  EXPECT_TRUE(FindID(story.ID));  // the story stays
}

}  // namespace
}  // namespace taldex::story
