// The story, chapter and tag fields of the API, run in-process through the
// engine with the real schema and resolver: reads for anyone (unlisted lists
// aside), writes guarded by their first permissions and owner rules, dates
// parsed before any write, the change records with their exact data
// documents, and the chapters of a story list read in one batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/loader/request.h"
#include "api_test_support.h"
#include "model/story/story.h"
#include "mongo/monitor.h"

namespace taldex::api {
namespace {

using boost::json::object;
using boost::json::parse;
using testing::ContextOf;
using testing::ErrorMessages;

// The story fields that hold plain values, shared by the tests that compare a whole story. The
// chapters field is left out on purpose: it costs a database read of its own and fails in a
// request without loaders, so a query that wants chapters names them itself.
constexpr std::string_view kFields =
    "id name author open listed category tags { kind name } createdDate fictionalDate updatedDate";

// Swaps the first FIELDS for kFields, where 6 is the length of that placeholder. A query without
// the word passes through unchanged, so Ask can run every query through here. A second FIELDS in
// the same query would stay as it is and reach the engine as a field name.
std::string WithFields(std::string_view operation) {
  std::string text(operation);
  if (size_t at = text.find("FIELDS"); at != std::string::npos) text.replace(at, 6, kFields);
  return text;
}

// A request of user (empty: nobody logged in), with the loaders the
// "/graphql" endpoint gives it.
object Ask(const std::string& user, std::string_view query, object variables = {}) {
  return testing::Execute(ContextOf(user), WithFields(query), std::move(variables));
}

// Copies the string out, so the result may outlive the answer it came from. Boost.JSON's as_string
// throws when the value is null or of another kind, which fails the test at that point.
std::string Text(const boost::json::value& value) { return std::string(value.as_string()); }

// Keeps the order of the answer, so comparing the result with a list checks sorting as well as
// content. The query must select name for each story, and a null data makes the lookup throw,
// which is why several callers assert that there are no errors first.
std::vector<std::string> NamesOf(const object& answer, std::string_view field) {
  std::vector<std::string> names;
  for (const auto& story : answer.at("data").at(field).as_array()) names.push_back(Text(story.at("name")));
  return names;
}

// Takes the expected text from the parser itself, so the tests check that the API hands on the
// parser's message unchanged without fixing its wording here. The text given must be one that the
// parser refuses.
std::string ParseError(std::string_view text) { return base::ParseRFC3339(text).error().message(); }

// Adds to the API fixture a fixed cast of users, helpers that store stories and chapters through
// the model, and helpers that look at the collections directly. Test data made by the helpers
// skips the API's permission checks and leaves no change records, so a test can take an empty
// history as its starting point.
class StoryApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    story::Register();
    ApiTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function, and control
    // comes back here. Without this check the users would be added to a fixture that was not set
    // up.
    if (IsSkipped() || HasFatalFailure()) return;
    // ada and bo hold nothing but "member", which is enough for the first check of every write but
    // not for touching another author's work. Most owner rules are tested with these two.
    AddUser("ada", {"member"});
    AddUser("bo", {"member"});
    AddUser("adder", {"story.add", "chapter.add"});  // the owner permissions without "member"
    // May change other authors' stories, but can neither remove them nor edit other authors'
    // chapters. The owner rule cases use this user both as one who is let through and as one who
    // is refused.
    AddUser("storyeditor", {"member", "story.edit"});
    AddUser("editor", {"member", "story.add", "story.edit", "story.remove", "story.unlisted", "chapter.add",
                       "chapter.edit"});
    // Logged in, yet refused by every write: neither permission counts, and "Member" with a
    // capital letter shows that permissions are compared by exact case.
    AddUser("stranger", {"chapter.view", "Member"});
  }

  // A story stored through the model, created at the given UTC milliseconds.
  story::Story Stored(const std::string& name, const std::string& author = "ada", bool listed = true,
                      std::vector<story::Tag> tags = {}, int64_t created_millis = 1'600'000'000'000,
                      const std::string& fictional = "", bool open = false, const std::string& category = "Story") {
    // An empty fictional text becomes the zero time directly, because the parser reports an error
    // for an empty string. Any other text must be a valid RFC 3339 date, since value() is taken
    // without a check.
    auto made = story::New(name, author, category, listed, open, tags, base::FromUnixMillis(created_millis),
                           fictional.empty() ? base::Time{} : base::ParseRFC3339(fictional).value());
    // The ASSERT macros of GoogleTest cannot be used in a function that returns a value, so a
    // failure is noted with EXPECT and the caller goes on with an empty story.
    EXPECT_TRUE(made) << made.error().message();
    return made.value_or(story::Story{});
  }

  // The source is derived from the title, so "One" gets "text of One", which tests compare later.
  // Adding a chapter also sets the stored story's update time to created_millis, so a snapshot of
  // the story or an expected list order has to take the chapter into account.
  story::Chapter StoredChapter(story::Story& story, const std::string& title, const std::string& author,
                               int64_t created_millis) {
    auto made = story.AddChapter(title, author, "text of " + title, base::FromUnixMillis(created_millis), {});
    EXPECT_TRUE(made) << made.error().message();
    return made.value_or(story::Chapter{});
  }

  // Reads the document straight from the collection, past the API. When it cannot be read the
  // error message is returned instead, so comparing a snapshot taken before with one taken after
  // also notices a document that has disappeared.
  std::string StoredJson(const std::string& collection, const std::string& id) const {
    auto doc = db().GetCollection(collection).FindOne(mongo::Filter("_id", id));
    return doc ? doc->view().ToJson() : doc.error().message();
  }
  // A failed count gives -1, which no collection can have, so a comparison with an expected number
  // fails instead of passing by chance as 0.
  int64_t Count(const std::string& collection) const {
    return db().GetCollection(collection).Count(mongo::Doc()).value_or(-1);
  }
};

// --- reads ---------------------------------------------------------------------------------------

TEST_F(StoryApiTest, StoryAndChapterAreReadByIDWithoutLogin) {
  // The odd 123 milliseconds show that fractions survive storage: 1'600'000'000'123 reads back as
  // 12:26:40.123Z on 2020-09-13. The fictional date is sent at +02:00, so 12:00 must come back as
  // 10:00Z. The story is unlisted and the reader is not logged in.
  story::Story tale = Stored("Tale", "ada", false, {{"Character", "Ada"}, {"Location", "Hall"}}, 1'600'000'000'123,
                             "2018-03-01T12:00:00+02:00", true, "Background");
  // One second after the story's creation, so the story's updatedDate can be told from its
  // createdDate: 12:26:41Z against 12:26:40.123Z.
  story::Chapter chapter = StoredChapter(tale, "One", "bo", 1'600'000'001'000);

  EXPECT_EQ(Ask("", R"(query($id: String!) { story(id: $id) { FIELDS } })", {{"id", tale.ID}}),
            parse(R"({"data": {"story": {"id": ")" + tale.ID + R"(", "name": "Tale", "author": "ada", "open": true,
                      "listed": false, "category": "Background",
                      "tags": [{"kind": "Character", "name": "Ada"}, {"kind": "Location", "name": "Hall"}],
                      "createdDate": "2020-09-13T12:26:40.123Z", "fictionalDate": "2018-03-01T10:00:00Z",
                      "updatedDate": "2020-09-13T12:26:41Z"}}})"))
      << "an unlisted story is read like any other; dates in UTC with milliseconds";
  // A chapter is read by its own id, without its story. Its editedDate starts out equal to its
  // createdDate, and only editing the chapter moves it.
  EXPECT_EQ(Ask("", R"(query($id: String!) { chapter(id: $id) { id title author source createdDate fictionalDate
                       editedDate } })", {{"id", chapter.ID}}),
            parse(R"({"data": {"chapter": {"id": ")" + chapter.ID + R"(", "title": "One", "author": "bo",
                      "source": "text of One", "createdDate": "2020-09-13T12:26:41Z",
                      "fictionalDate": "0001-01-01T00:00:00Z", "editedDate": "2020-09-13T12:26:41Z"}}})"))
      << "no fictional date reads as the zero time";

  // Also covers a story without tags, which must answer an empty list and not null.
  story::Story undated = Stored("Undated", "bo", true, {}, 1'600'000'000'000);
  EXPECT_EQ(Ask("", R"(query($id: String!) { story(id: $id) { tags { name } fictionalDate } })", {{"id", undated.ID}}),
            parse(R"({"data": {"story": {"tags": [], "fictionalDate": "0001-01-01T00:00:00Z"}}})"))
      << "a story without a fictional date reads the zero time";

  // One id has the shape of a story id but belongs to nothing, the other looks like a database
  // operator. Both must be treated as plain ids that match no document.
  for (const std::string query : {R"({ story(id: "S000000000000000") { id } })", R"({ chapter(id: "$gt") { id } })"}) {
    SCOPED_TRACE(query);
    object missing = Ask("", query);
    EXPECT_EQ(ErrorMessages(missing), std::vector<std::string>{"not found"});
    // Each query has a single root field, so the first entry of data is the one asked for. The
    // field itself is null while data stays an object, unlike the stories list, whose errors null
    // the whole of data.
    EXPECT_TRUE(missing.at("data").as_object().begin()->value().is_null());
  }
}

// The creation times put the stories in a known order. Sorted by update time the listed ones are e
// (7000, from its chapter), f (6000), a (5000), b (4000) and c (3000). The story d is unlisted and
// must not appear in any result, although its tag, author and date match several of the filters.
TEST_F(StoryApiTest, StoriesAppliesEveryFilterFieldMostRecentlyUpdatedFirst) {
  // name, author, listed, tags, created (ms), fictional date, open, category
  Stored("a", "ada", true, {{"Character", "Ada"}}, 5000, "2018-03-01T00:00:00Z", false, "Story");
  Stored("b", "ada", true, {{"Character", "Bo"}, {"Location", "Hall"}}, 4000, "2018-04-01T00:00:00Z", true, "News");
  // The date lies at +05:00, so it is 07:00Z. The filters below put their bounds right at that
  // instant, written in other zones, to show that instants are compared and not texts.
  Stored("c", "bo", true, {{"Location", "Hall"}}, 3000, "2018-03-15T12:00:00+05:00", true, "Story");
  Stored("d", "bo", false, {{"Character", "Ada"}}, 2000, "2018-03-01T00:00:00Z", false, "Story");
  // The tag differs from a's only in case, so a filter for "Ada" must miss this story and one for
  // "ada" must find it alone.
  Stored("f", "cy", true, {{"Character", "ada"}}, 6000, "", false, "Info");
  story::Story e = Stored("e", "ada", true, {}, 1000, "", true, "Info");
  StoredChapter(e, "late chapter", "ada", 7000);  // moves e to the front

  struct Case {
    std::string filter;
    std::vector<std::string> names;
  };
  // Several tags match a story that has at least one of them. The earliest date is inclusive:
  // 09:00+02:00 equals c's 07:00Z and still finds c. The latest is exclusive: b, dated exactly
  // 2018-04-01T00:00:00Z, drops out at that bound, while 07:00:00.001Z keeps c by one millisecond.
  // Undated stories e and f match neither bound. A limit of 0 means no limit, and null counts as
  // not given, but open: false is a real condition.
  const Case cases[] = {
      {"", {"e", "f", "a", "b", "c"}},
      {"(filter: {})", {"e", "f", "a", "b", "c"}},
      {"(filter: {unlisted: false, limit: 0})", {"e", "f", "a", "b", "c"}},
      {R"((filter: {author: "ada"}))", {"e", "a", "b"}},
      {"(filter: {category: Info})", {"e", "f"}},
      {R"((filter: {tags: [{kind: Character, name: "Ada"}, {kind: Location, name: "Hall"}]}))", {"a", "b", "c"}},
      {R"((filter: {tags: [{kind: Character, name: "ada"}]}))", {"f"}},
      {R"((filter: {tags: [{kind: Event, name: "Ada"}]}))", {}},
      {"(filter: {open: true})", {"e", "b", "c"}},
      {"(filter: {open: false})", {"f", "a"}},
      {R"((filter: {earliestFictionalDate: "2018-03-01T00:00:00Z", latestFictionalDate: "2018-04-01T00:00:00Z"}))",
       {"a", "c"}},
      {R"((filter: {earliestFictionalDate: "2018-03-15T09:00:00+02:00"}))", {"b", "c"}},
      {R"((filter: {latestFictionalDate: "2018-03-15T07:00:00.001Z"}))", {"a", "c"}},
      {"(filter: {limit: 2})", {"e", "f"}},
      {R"((filter: {author: "ada", open: true, limit: 1}))", {"e"}},
      {"(filter: {author: null, tags: null, limit: null})", {"e", "f", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // An empty filter text leaves the field without arguments, so the first case covers a plain
    // stories query. Nobody is logged in, as listed stories are open to anyone.
    object answer = Ask("", "{ stories" + c.filter + " { name } }");
    // Asserted because NamesOf would throw on a null data. It ends the test at the first failing
    // case and prints the whole answer.
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    EXPECT_EQ(NamesOf(answer, "stories"), c.names);
  }
}

// Asking for unlisted stories returns only those, so "ada listed" must not appear for anyone. With
// no author named, the list is narrowed to the caller's own stories.
TEST_F(StoryApiTest, UnlistedStoriesNeedALoginAndAnotherAuthorsThePermission) {
  Stored("ada listed", "ada", true, {}, 4000);
  Stored("ada hidden", "ada", false, {}, 3000);
  Stored("bo hidden", "bo", false, {}, 2000);
  struct Case {
    std::string what, user, filter;
    std::vector<std::string> names;
    std::string error;
  };
  // An empty author is not the same as none: it asks for every author's stories and so needs the
  // permission. Leaving the author out means the caller, even for editor, who holds story.unlisted
  // and still gets an empty list. The stranger's case shows that reading one's own unlisted
  // stories takes a login but none of the writing permissions.
  const Case cases[] = {
      {"no login", "", "{unlisted: true}", {}, "Unauthorized"},
      {"no login, another author", "", R"({unlisted: true, author: "bo"})", {}, "Unauthorized"},
      {"the caller's own", "ada", "{unlisted: true}", {"ada hidden"}, ""},
      {"the caller's own, named", "ada", R"({unlisted: true, author: "ada"})", {"ada hidden"}, ""},
      {"another author's", "ada", R"({unlisted: true, author: "bo"})", {}, "Permission denied"},
      {"every author's", "ada", R"({unlisted: true, author: ""})", {}, "Permission denied"},
      {"another author's with the permission", "editor", R"({unlisted: true, author: "bo"})", {"bo hidden"}, ""},
      {"none of their own", "editor", "{unlisted: true}", {}, ""},
      {"a stranger's own", "stranger", "{unlisted: true}", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object answer = Ask(c.user, "{ stories(filter: " + c.filter + ") { name } }");
    // An empty error marks a case that must succeed, possibly with no stories, so the expected
    // names alone cannot tell success from refusal.
    if (c.error.empty()) {
      ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
      EXPECT_EQ(NamesOf(answer, "stories"), c.names);
    } else {
      EXPECT_TRUE(answer.at("data").is_null()) << "the non-null list nulls data";
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.error});
    }
  }
}

// Two kinds of refusal are kept apart. Values that fit the schema fail while the field runs, so
// the answer has a data key that is null. Values that do not fit are refused before anything runs,
// so the answer has no data key at all.
TEST_F(StoryApiTest, BadListInputsAreRefusedWithTheirOwnText) {
  Stored("listed");
  struct Case {
    std::string what, user, filter, error;
  };
  // The last case has two things wrong, a date on 30 February and an unlisted list without a
  // login. It expects the parser's text, which fixes the order: dates are parsed before the login
  // is checked.
  const Case cases[] = {
      {"a negative limit", "", "{limit: -1}", "Limit cannot be negative"},
      {"an earliest date without zone", "", R"({earliestFictionalDate: "2018-03-01T00:00:00"})",
       ParseError("2018-03-01T00:00:00")},
      {"an empty latest date", "", R"({latestFictionalDate: ""})", ParseError("")},
      {"a date that is no date", "", R"({latestFictionalDate: "yesterday"})", ParseError("yesterday")},
      {"dates are read before the login is asked for", "",
       R"({unlisted: true, earliestFictionalDate: "2018-02-30T00:00:00Z"})", ParseError("2018-02-30T00:00:00Z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object answer = Ask(c.user, "{ stories(filter: " + c.filter + ") { name } }");
    EXPECT_TRUE(answer.at("data").is_null());
    EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.error});
  }
  // Poem is no category, and a quoted "Story" is a string where an enum value must stand bare. A
  // tag needs a kind from the enum and must have one. The limit 2147483648 is one more than the
  // largest GraphQL Int, which has 32 bits.
  for (const std::string invalid : {"{ stories(filter: {category: Poem}) { name } }",
                                    R"({ stories(filter: {category: "Story"}) { name } })",
                                    R"({ stories(filter: {tags: [{kind: "", name: "Ada"}]}) { name } })",
                                    R"({ stories(filter: {tags: [{name: "Ada"}]}) { name } })",
                                    "{ stories(filter: {limit: 2147483648}) { name } }"}) {
    SCOPED_TRACE(invalid);
    object answer = Ask("", invalid);
    EXPECT_FALSE(answer.contains("data")) << "refused by validation: " << boost::json::serialize(answer);
    EXPECT_FALSE(ErrorMessages(answer).empty());
  }
}

// Character/Ada is held by two stories and must appear once. The tags of the first story are
// stored out of order, so the result shows sorting by kind and then by name. The Event tag belongs
// only to an unlisted story and must not leak into the public list.
TEST_F(StoryApiTest, TagsListsEachTagOfTheListedStoriesOnceSorted) {
  Stored("a", "ada", true, {{"Location", "Hall"}, {"Character", "Bo"}, {"Character", "Ada"}});
  Stored("b", "bo", true, {{"Character", "Ada"}, {"Series", "Saga"}});
  Stored("hidden", "bo", false, {{"Event", "Secret"}});
  EXPECT_EQ(Ask("", "{ tags { kind name } }"),
            parse(R"({"data": {"tags": [{"kind": "Character", "name": "Ada"}, {"kind": "Character", "name": "Bo"},
                      {"kind": "Location", "name": "Hall"}, {"kind": "Series", "name": "Saga"}]}})"));
}

// --- the chapters of a list ----------------------------------------------------------------------

TEST_F(StoryApiTest, ChaptersAreReadOnlyWhenAskedForAndOnceForAWholeList) {
  // The stories are named s0 to s4 and each gets as many chapters as its number, so s0 covers a
  // story with none and a chapter handed to the wrong story shows up in its title.
  std::vector<story::Story> stories;
  for (int i = 0; i < 5; ++i) stories.push_back(Stored("s" + std::to_string(i), "ada", true, {}, 1000 * (5 - i)));
  // Story i gets i chapters, added newest first so the order must come from the read.
  for (int i = 0; i < 5; ++i)
    for (int c = i; c > 0; --c) StoredChapter(stories[i], "s" + std::to_string(i) + "c" + std::to_string(c), "bo", 10'000 * c + i);

  // The field batch_stories is how many stories one chapter read may cover, and reads is the exact
  // number of database commands the request may send.
  struct Case {
    std::string what;
    std::string query;
    size_t batch_stories;
    uint64_t reads;
  };
  // Each list or single story costs one read, and chapters add one read for each started batch.
  // Two lists, or a list and a story, therefore cost 2 + 1 = 3, since their chapters are fetched
  // together. With two stories per read, five stories need batches of 2, 2 and 1, so 1 + 3 = 4
  // reads. Without the chapters field no chapter read is sent.
  const Case cases[] = {
      {"no chapters asked for", "{ stories { name } }", loader::kChapterBatchStories, 1},
      {"chapters of the list", "{ stories { name chapters { title } } }", loader::kChapterBatchStories, 2},
      {"two lists meet in one batch", "{ stories { name chapters { title } } again: stories { chapters { id } } }",
       loader::kChapterBatchStories, 3},
      {"a list and a single story", R"({ stories { name chapters { title } } story(id: "ID") { chapters { id } } })",
       loader::kChapterBatchStories, 3},
      {"two stories per read", "{ stories { name chapters { title } } }", 2, 1 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string query = c.query;
    // The quotes are part of the placeholder, which makes it 4 characters long, and they are put
    // back around the real id. Story s2 is also in the list, so the same story is asked for twice
    // in that request. Cases without a placeholder are left alone.
    if (size_t at = query.find("\"ID\""); at != std::string::npos) query.replace(at, 4, "\"" + stories[2].ID + "\"");
    // The counter is compared as a difference, because storing the test data has already sent
    // commands. No other database call may come between this line and the check, or it would be
    // counted as part of the request.
    const uint64_t before = mongo::CommandsSent();
    object answer = testing::ExecuteIn(
        loader::WithRequestLoaders(ContextOf(""), {.chapter_batch_stories = c.batch_stories}), query);
    EXPECT_EQ(mongo::CommandsSent() - before, c.reads) << "database reads of the request";
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    const auto& listed = answer.at("data").at("stories").as_array();
    ASSERT_EQ(listed.size(), 5u);
    // The first case does not select chapters, so it is done once its reads have been counted. The
    // other cases select chapters in the stories list and go on.
    if (!listed[0].as_object().contains("chapters")) continue;
    for (const auto& item : listed) {
      const std::string name = Text(item.at("name"));
      std::vector<std::string> titles;
      for (const auto& chapter : item.at("chapters").as_array()) titles.push_back(Text(chapter.at("title")));
      std::vector<std::string> expected;
      // The digit in the name is the number of chapters: "s3" gives 3 and expects s3c1, s3c2 and
      // s3c3, while "s0" expects none. This works only as long as the story numbers have a single
      // digit.
      for (int n = 1; n <= name[1] - '0'; ++n) expected.push_back(name + "c" + std::to_string(n));
      EXPECT_EQ(titles, expected) << name << ": its own chapters, oldest first";
    }
  }
}

// Guards the test support itself: Execute must bring loaders that batch as the endpoint's do, or
// the other chapter tests would run under different conditions. ExecuteIn adds none, which gives
// the second half its request without loaders.
TEST_F(StoryApiTest, TheTestsRequestHasTheEndpointsLoadersAndNoneMeansNoChapters) {
  std::vector<story::Story> stories;
  for (int i = 0; i < 3; ++i) {
    stories.push_back(Stored("s" + std::to_string(i), "ada", true, {}, 1000 * (3 - i)));
    StoredChapter(stories.back(), "c" + std::to_string(i), "bo", 10'000 + i);
  }
  const std::string query = "{ stories { chapters { title } } }";
  const uint64_t before = mongo::CommandsSent();
  object answer = testing::Execute(ContextOf(""), query);
  EXPECT_EQ(mongo::CommandsSent() - before, 2u) << "the stories, then their chapters in one batch";
  EXPECT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);

  // Without loaders, as with a log's channel, the field fails instead of reading alone.
  object without_loaders = testing::ExecuteIn(ContextOf(""), R"({ story(id: ")" + stories[0].ID + R"(") { chapters { id } } })");
  // The error in chapters passes up through that non-null field and stops at story, which may be
  // null, so data itself remains an object.
  EXPECT_EQ(without_loaders.at("data"), parse(R"({"story": null})"));
  EXPECT_EQ(ErrorMessages(without_loaders), std::vector<std::string>{"no loader"});
}

// An editStory with nothing but an id changes no field and serves here as a way to read the story
// inside a mutation. If chapters loaded for the first root field were kept for the whole request,
// "after" would still answer with "One" alone.
TEST_F(StoryApiTest, ChaptersAreReadAfreshByEachMutationOfARequest) {
  story::Story tale = Stored("Tale", "ada", true, {}, 1'600'000'000'000);
  StoredChapter(tale, "One", "ada", 1'600'000'001'000);
  // The root fields of a mutation run one after another; the second read of
  // the same story's chapters sees the chapter that the one between added.
  object answer = Ask("ada", R"(mutation($id: String!) {
                                  before: editStory(input: {id: $id}) { chapters { title } }
                                  addChapter(input: {storyId: $id, title: "Two", source: ""}) { title }
                                  after: editStory(input: {id: $id}) { chapters { title } } })",
                      {{"id", tale.ID}});
  EXPECT_EQ(answer, parse(R"({"data": {"before": {"chapters": [{"title": "One"}]}, "addChapter": {"title": "Two"},
                            "after": {"chapters": [{"title": "One"}, {"title": "Two"}]}}})"));
}

// --- who may write -------------------------------------------------------------------------------

TEST_F(StoryApiTest, WritesNeedALoginWithAFirstPermission) {
  story::Story tale = Stored("Tale", "ada", true, {{"Event", "War"}});
  story::Chapter chapter = StoredChapter(tale, "One", "ada", 1'700'000'000'000);
  // Taken after the chapter was stored, because adding it changed the story's update time. A
  // snapshot from before would differ without any write by the mutations.
  const std::string before_story = StoredJson("story.stories", tale.ID);
  const std::string before_chapter = StoredJson("story.chapters", chapter.ID);
  const std::string mutations[] = {
      R"(mutation { addStory(input: {name: "New", category: Story}) { id } })",
      R"(mutation { addStoryTag(input: {id: "SID", tag: {kind: Event, name: "Peace"}}) { id } })",
      R"(mutation { removeStoryTag(input: {id: "SID", tag: {kind: Event, name: "War"}}) { id } })",
      R"(mutation { editStory(input: {id: "SID", name: "Renamed"}) { id } })",
      R"(mutation { removeStory(id: "SID") { id } })",
      R"(mutation { addChapter(input: {storyId: "SID", title: "Two", source: ""}) { id } })",
      R"(mutation { editChapter(input: {id: "CID", title: "Renamed"}) { id } })",
      R"(mutation { removeChapter(id: "CID") { id } })",
  };
  // Three ways to fail the first check: nobody logged in, a user whose permissions do not count,
  // and a session naming a user for whom no record was stored.
  for (const std::string user : {"", "stranger", "ghost"}) {
    // Each mutation is copied, because the placeholders are replaced in place and the next user
    // needs the original text.
    for (std::string mutation : mutations) {
      // Replaces every occurrence by searching again from the start, so the inserted id must not
      // contain the placeholder or the loop would not end. Story ids are an "S" followed by digits
      // and lower-case letters, so they cannot contain "SID".
      for (size_t at; (at = mutation.find("SID")) != std::string::npos;) mutation.replace(at, 3, tale.ID);
      for (size_t at; (at = mutation.find("CID")) != std::string::npos;) mutation.replace(at, 3, chapter.ID);
      SCOPED_TRACE(user + ": " + mutation);
      object answer = Ask(user, mutation);
      EXPECT_TRUE(answer.at("data").is_null());
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{"Unauthorized"});
    }
  }
  // The error alone would not show that nothing was written, so the documents, the counts and the
  // history are compared too, once after all users and mutations.
  EXPECT_EQ(StoredJson("story.stories", tale.ID), before_story);
  EXPECT_EQ(StoredJson("story.chapters", chapter.ID), before_chapter);
  EXPECT_EQ(Count("story.stories"), 1);
  EXPECT_EQ(Count("story.chapters"), 1);
  EXPECT_TRUE(HistoryJson().empty());
}

// The second check of a write: a user who has passed the first must own the work or hold the
// permission that overrides ownership. Each mutation runs twice on the same data, first refused
// and then let through, so the refusal cannot be due to a bad input.
TEST_F(StoryApiTest, OwnerRulesAnswerPermissionDeniedAndTheirPermissionLetsThrough) {
  struct Case {
    std::string what;
    std::string mutation;  // on ada's story SID and her chapter CID
    std::string denied;    // a user who fails the rule
    std::string allowed;   // a user whom the override lets through
  };
  // Each denied user holds "member", so the answer is Permission denied and not Unauthorized. The
  // user storyeditor is refused twice to show that story.edit covers neither removing a story nor
  // editing a chapter. The user adder has no "member" at all and is let through on story.add or
  // chapter.add alone. The user editor may remove a chapter without any permission named for
  // removal.
  const Case cases[] = {
      {"addStory as another author", R"(mutation { addStory(input: {name: "N", category: Story, author: "ada"}) { id } })",
       "bo", "adder"},
      {"addStoryTag", R"(mutation { addStoryTag(input: {id: "SID", tag: {kind: Event, name: "Peace"}}) { id } })",
       "bo", "storyeditor"},
      {"removeStoryTag", R"(mutation { removeStoryTag(input: {id: "SID", tag: {kind: Event, name: "War"}}) { id } })",
       "bo", "storyeditor"},
      {"editStory", R"(mutation { editStory(input: {id: "SID", name: "Renamed"}) { id } })", "bo", "storyeditor"},
      {"removeStory needs story.remove", R"(mutation { removeStory(id: "SID") { id } })", "storyeditor", "editor"},
      {"addChapter as another author",
       R"(mutation { addChapter(input: {storyId: "SID", title: "T", source: "", author: "cy"}) { id } })", "bo",
       "adder"},
      {"editChapter", R"(mutation { editChapter(input: {id: "CID", title: "Renamed"}) { id } })", "storyeditor",
       "editor"},
      {"removeChapter", R"(mutation { removeChapter(id: "CID") { id } })", "bo", "editor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new story and chapter for each case, since the allowed mutation changes or removes them.
    // Data of earlier cases stays in the collections, so the counts and the history size are taken
    // again for each case.
    story::Story tale = Stored("Tale", "ada", true, {{"Event", "War"}});
    story::Chapter chapter = StoredChapter(tale, "One", "ada", 1'700'000'000'000);
    std::string mutation = c.mutation;
    for (size_t at; (at = mutation.find("SID")) != std::string::npos;) mutation.replace(at, 3, tale.ID);
    for (size_t at; (at = mutation.find("CID")) != std::string::npos;) mutation.replace(at, 3, chapter.ID);
    const int64_t stories = Count("story.stories"), chapters = Count("story.chapters");
    const std::string before = StoredJson("story.stories", tale.ID) + StoredJson("story.chapters", chapter.ID);
    const size_t changes = HistoryJson().size();

    // The refused attempt must come first, while the snapshots still describe the stored data.
    object refused = Ask(c.denied, mutation);
    EXPECT_TRUE(refused.at("data").is_null());
    EXPECT_EQ(ErrorMessages(refused), std::vector<std::string>{"Permission denied"});
    EXPECT_EQ(StoredJson("story.stories", tale.ID) + StoredJson("story.chapters", chapter.ID), before);
    EXPECT_EQ(Count("story.stories"), stories);
    EXPECT_EQ(Count("story.chapters"), chapters);
    EXPECT_EQ(HistoryJson().size(), changes) << "a refused write records nothing";

    object done = Ask(c.allowed, mutation);
    EXPECT_FALSE(done.contains("errors")) << boost::json::serialize(done);
    // Exactly one record per successful write, also for a removal.
    EXPECT_EQ(HistoryJson().size(), changes + 1);
  }
}

// --- stories -------------------------------------------------------------------------------------

TEST_F(StoryApiTest, AddStoryAnswersWithTheServersClockAndReadsBackInUTC) {
  // Taken before the request so that the creation time can be bounded from below. The creating
  // answer carries the clock's full precision, while a value read back is cut to milliseconds and
  // could seem earlier than this.
  const base::Time before = base::Now();
  object added = Ask("ada", R"(mutation($in: StoryAddInput!) { addStory(input: $in) { FIELDS chapters { id } } })",
                     parse(R"({"in": {"name": "The Fall", "category": "Document", "listed": true,
                               "tags": [{"kind": "Character", "name": "Ada"}, {"kind": "Character", "name": "Ada"}],
                               "fictionalDate": "2018-06-01T12:00:00+02:00"}})").as_object());
  ASSERT_FALSE(added.contains("errors")) << boost::json::serialize(added);
  object story = added.at("data").at("addStory").as_object();
  const std::string id = Text(story.at("id"));
  // A story id is "S" and 15 more characters, each a digit or a lower-case letter.
  EXPECT_EQ(id.size(), 16u);
  EXPECT_TRUE(id.starts_with("S"));
  EXPECT_TRUE(std::all_of(id.begin() + 1, id.end(), [](char c) { return std::isdigit(c) || std::islower(c); })) << id;

  // The creating answer prints the server's clock in its own zone, in full.
  auto created = base::ParseRFC3339(Text(story.at("createdDate")));
  ASSERT_TRUE(created) << Text(story.at("createdDate"));
  EXPECT_FALSE(created->Before(before));
  EXPECT_EQ(created->offset, base::Now().offset);
  // Parsing and formatting again must give the same text, which shows that the answer uses the
  // formatter's own form with no digits lost.
  EXPECT_EQ(Text(story.at("createdDate")), base::FormatRFC3339(*created));
  EXPECT_EQ(story.at("updatedDate"), story.at("createdDate"));
  // The id and the two dates differ on each run. They have been checked above and are taken out so
  // that the rest can be compared with a fixed document.
  story.erase("id");
  story.erase("createdDate");
  story.erase("updatedDate");
  EXPECT_EQ(story, parse(R"({"name": "The Fall", "author": "ada", "open": false, "listed": true, "category": "Document",
                           "tags": [{"kind": "Character", "name": "Ada"}, {"kind": "Character", "name": "Ada"}],
                           "fictionalDate": "2018-06-01T12:00:00+02:00", "chapters": []})"))
      << "flags left out are false; tags as given, duplicates too; the date as sent";

  // Read back: UTC with milliseconds.
  const std::string stored_created = base::FormatRFC3339(base::FromUnixMillis(base::ToUnixMillis(*created)));
  // The same story now reads differently: the dates are cut to milliseconds and given in UTC, and
  // the fictional 12:00+02:00 becomes 10:00Z, because the stored date keeps the instant but not
  // the zone.
  object read = Ask("", R"(query($id: String!) { story(id: $id) { createdDate updatedDate fictionalDate } })",
                    {{"id", id}});
  EXPECT_EQ(read, parse(R"({"data": {"story": {"createdDate": ")" + stored_created + R"(", "updatedDate": ")" +
                        stored_created + R"(", "fictionalDate": "2018-06-01T10:00:00Z"}}})"));
  // Lets the database library write the date, so the expected JSON has the same form as the stored
  // one whatever the milliseconds of this run are.
  mongo::Builder date;
  date.Time("d", *created);
  const std::string json_created = std::move(date).Build().view().ToJson();  // { "d" : { "$date" : ... } }
  // Cuts the date value out of its wrapper document: the opening { "d" : with its trailing space
  // is 8 characters long and the closing brace with its space is 2, hence the size less 10.
  const std::string created_value = json_created.substr(8, json_created.size() - 10);
  // Compares the whole document, including the order of its fields and the duplicate tag. The
  // stored story has no chapters field, as chapters live in a collection of their own.
  EXPECT_EQ(StoredJson("story.stories", id),
            R"({ "_id" : ")" + id + R"(", "author" : "ada", "name" : "The Fall", "category" : "Document", )"
            R"("open" : false, "listed" : true, "tags" : [ { "kind" : "Character", "name" : "Ada" }, )"
            R"({ "kind" : "Character", "name" : "Ada" } ], "createdDate" : )" + created_value + ", "
            R"("fictionalDate" : { "$date" : "2018-06-01T10:00:00Z" }, "updatedDate" : )" + created_value + " }");
  // The record holds just the name, the category and the author as sent. The author is null
  // because the input named none, although the story itself was stored under ada.
  EXPECT_EQ(HistoryJson(), std::vector<std::string>{
      R"({ "model" : "Story", "op" : "add", "author" : "ada", "objectId" : ")" + id +
      R"(", "data" : { "name" : "The Fall", "category" : "Document", "author" : null } })"});
}

// The record's outer author is whoever made the request, while the author inside its data is the
// one named in the input. The two differ when a story is added for somebody else.
TEST_F(StoryApiTest, AddStoryUnderAnotherAuthorRecordsTheCallerAndTheGivenAuthor) {
  struct Case {
    std::string user, input, author, data_author;
  };
  // The column data_author is raw JSON, so it brings its own quotes or is a bare null. Naming
  // oneself is recorded as "ada" and needs no extra permission, while leaving the author out is
  // recorded as null even though the story gets the caller as its author.
  const Case cases[] = {
      {"ada", R"({name: "Own", category: Info, author: "ada", open: true})", "ada", R"("ada")"},
      {"adder", R"({name: "Theirs", category: News, author: "bo"})", "bo", R"("bo")"},
      {"adder", R"({name: "Plain", category: Story})", "adder", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    object added = Ask(c.user, "mutation { addStory(input: " + c.input + ") { id name author category } }");
    ASSERT_FALSE(added.contains("errors")) << boost::json::serialize(added);
    const auto& story = added.at("data").at("addStory");
    EXPECT_EQ(Text(story.at("author")), c.author);
    EXPECT_EQ(HistoryJson().back(), R"({ "model" : "Story", "op" : "add", "author" : ")" + c.user +
                                        R"(", "objectId" : ")" + Text(story.at("id")) + R"(", "data" : { "name" : ")" +
                                        Text(story.at("name")) + R"(", "category" : ")" + Text(story.at("category")) +
                                        R"(", "author" : )" + c.data_author + " } }");
  }
}

TEST_F(StoryApiTest, EditStoryChangesTheGivenFieldsAndRecordsTheInputAsSent) {
  story::Story tale = Stored("Tale", "ada", true, {}, 1'600'000'000'000, "2018-01-01T00:00:00Z", false, "Story");
  // Every case expects these same two dates: editing a story moves neither its creation nor its
  // update time. Adding a chapter does move the latter.
  const std::string unchanged_dates = R"("createdDate": "2020-09-13T12:26:40Z", "updatedDate": "2020-09-13T12:26:40Z")";
  // The field answer is what the mutation returns, read replaces the fictional date where the
  // stored form differs from it, and data is the record's document.
  struct Case {
    std::string user, input, answer, read, data;
  };
  // The cases build on each other and must keep their order: the third still shows the category
  // News set by the second. A null leaves a field as it was, just like one left out. The third
  // names bo as author, which is recorded but does not change the owner. Its date, midnight at
  // +01:00, is 23:00Z of the day before, and the fourth case gets it in that form from storage.
  const Case cases[] = {
      {"ada", "{}", R"("name": "Tale", "author": "ada", "open": false, "listed": true, "category": "Story",
                        "fictionalDate": "2018-01-01T00:00:00Z")",
       "", R"({ "name" : null, "category" : null, "author" : null, "fictionalDate" : null, "open" : null, "listed" : null })"},
      {"ada", "{category: News}", R"("name": "Tale", "author": "ada", "open": false, "listed": true, "category": "News",
                                    "fictionalDate": "2018-01-01T00:00:00Z")",
       "", R"({ "name" : null, "category" : "News", "author" : null, "fictionalDate" : null, "open" : null, "listed" : null })"},
      {"ada", R"({name: "Renamed", author: "bo", open: true, listed: false, fictionalDate: "2018-03-01T00:00:00+01:00"})",
       R"("name": "Renamed", "author": "ada", "open": true, "listed": false, "category": "News",
          "fictionalDate": "2018-03-01T00:00:00+01:00")",
       R"("fictionalDate": "2018-02-28T23:00:00Z")",
       R"({ "name" : "Renamed", "category" : null, "author" : "bo", "fictionalDate" : "2018-03-01T00:00:00+01:00", "open" : true, "listed" : false })"},
      {"storyeditor", R"({name: null, listed: null, category: Info})",
       R"("name": "Renamed", "author": "ada", "open": true, "listed": false, "category": "Info",
          "fictionalDate": "2018-02-28T23:00:00Z")",
       "", R"({ "name" : null, "category" : "Info", "author" : null, "fictionalDate" : null, "open" : null, "listed" : null })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string input = c.input;
    // Puts the id right after the opening brace. "{category: News}" gets the id and a comma before
    // its field, while "{}" must not get the comma.
    input.insert(1, "id: \"" + tale.ID + "\"" + (input == "{}" ? "" : ", "));
    object edited = Ask(c.user, "mutation { editStory(input: " + input +
                                    ") { name author open listed category fictionalDate createdDate updatedDate } }");
    EXPECT_EQ(edited, parse(R"({"data": {"editStory": {)" + c.answer + ", " + unchanged_dates + "}}}"));
    // Read back, the same in UTC; the owner never changes.
    object expected = parse("{" + c.answer + ", " + unchanged_dates + "}").as_object();
    // Only the case that sends a date with an offset needs this. The mutation answers with the
    // date as sent, and a later read gives the same instant in UTC.
    if (!c.read.empty()) expected["fictionalDate"] = parse("{" + c.read + "}").at("fictionalDate");
    object read = Ask("", R"(query($id: String!) { story(id: $id) { name author open listed category fictionalDate
                             createdDate updatedDate } })", {{"id", tale.ID}});
    EXPECT_EQ(read.at("data").at("story"), expected);
    EXPECT_EQ(HistoryJson().back(), R"({ "model" : "Story", "op" : "edit", "author" : ")" + c.user +
                                        R"(", "objectId" : ")" + tale.ID + R"(", "data" : )" + c.data + " }");
  }
  EXPECT_EQ(HistoryJson().size(), std::size(cases)) << "one record per edit, also one that changed nothing";

  // A story that does not exist answers "not found" and not a permission error, and the history
  // stays as long as it was.
  object missing = Ask("ada", R"(mutation { editStory(input: {id: "S-gone", name: "x"}) { id } })");
  EXPECT_EQ(ErrorMessages(missing), std::vector<std::string>{"not found"});
  EXPECT_EQ(HistoryJson().size(), std::size(cases));
}

TEST_F(StoryApiTest, TagsAreAddedOnceAndRemovedByValue) {
  story::Story tale = Stored("Tale", "ada", true, {{"Event", "War"}});
  struct Case {
    std::string mutation, kind, name;
    std::string tags;  // the answer's tags; empty for a refusal
    std::string error;
  };
  // The cases share one story, so each starts from the tags the last successful one left. New tags
  // go to the end and a removal keeps the order of the others. Kind and name must both match:
  // "ada" is not "Ada", and Location/Ada does not exist although Character/Ada does. A tag already
  // there is refused and not silently accepted.
  const Case cases[] = {
      {"addStoryTag", "Character", "Ada", R"([{"kind": "Event", "name": "War"}, {"kind": "Character", "name": "Ada"}])",
       ""},
      {"addStoryTag", "Character", "Ada", "", "Tag already exists"},
      {"addStoryTag", "Character", "ada",
       R"([{"kind": "Event", "name": "War"}, {"kind": "Character", "name": "Ada"}, {"kind": "Character", "name": "ada"}])",
       ""},
      {"addStoryTag", "Location", "", "", "Tag kind and name cannot be empty"},
      {"removeStoryTag", "Event", "War", R"([{"kind": "Character", "name": "Ada"}, {"kind": "Character", "name": "ada"}])",
       ""},
      {"removeStoryTag", "Event", "War", "", "Tag does not exist"},
      {"removeStoryTag", "Location", "Ada", "", "Tag does not exist"},
  };
  std::vector<std::string> expected_history;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mutation + " " + c.kind + "/" + c.name);
    // The kind is written into the query because enum values there stand without quotes. The name
    // goes in as a variable, so any text, also an empty one, needs no escaping.
    object answer = Ask("ada", "mutation($id: String!, $n: String!) { " + c.mutation + "(input: {id: $id, tag: {kind: " +
                                   c.kind + ", name: $n}}) { id tags { kind name } } }",
                        {{"id", tale.ID}, {"n", c.name}});
    if (!c.error.empty()) {
      EXPECT_TRUE(answer.at("data").is_null());
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.error});
      continue;
    }
    EXPECT_EQ(answer, parse(R"({"data": {")" + c.mutation + R"(": {"id": ")" + tale.ID + R"(", "tags": )" + c.tags +
                            "}}}"));
    EXPECT_EQ(Ask("", R"(query($id: String!) { story(id: $id) { tags { kind name } } })", {{"id", tale.ID}})
                  .at("data").at("story").at("tags"),
              parse(c.tags))
        << "stored as answered";
    // Collected from the successful cases only, so the comparison after the loop also shows that
    // refusals in between left no record.
    expected_history.push_back(R"({ "model" : "Story", "op" : ")" +
                               std::string(c.mutation == "addStoryTag" ? "add.tag" : "remove.tag") +
                               R"(", "author" : "ada", "objectId" : ")" + tale.ID + R"(", "data" : { "kind" : ")" +
                               c.kind + R"(", "name" : ")" + c.name + R"(" } })");
    EXPECT_EQ(HistoryJson().back(), expected_history.back()) << "recorded before the next write";
  }
  EXPECT_EQ(HistoryJson(), expected_history) << "refusals record nothing";
}

TEST_F(StoryApiTest, RemoveStoryTagOfATagHeldTwiceAnswersWhatIsStored) {
  // addStory stores tags as given, duplicates included; the removal takes every copy.
  story::Story tale = Stored("Tale", "ada", true, {{"Event", "War"}, {"Character", "Ada"}, {"Event", "War"}});
  // Both copies of Event/War must be gone from the answer as well as from storage. An answer that
  // dropped just the first copy would differ from what the next read shows.
  object answer = Ask("ada",
                      R"(mutation($id: String!) {
                           removeStoryTag(input: {id: $id, tag: {kind: Event, name: "War"}}) { tags { kind name } } })",
                      {{"id", tale.ID}});
  const auto stored_tags = parse(R"([{"kind": "Character", "name": "Ada"}])");
  EXPECT_EQ(answer, parse(R"({"data": {"removeStoryTag": {"tags": [{"kind": "Character", "name": "Ada"}]}}})"));
  EXPECT_EQ(Ask("", R"(query($id: String!) { story(id: $id) { tags { kind name } } })", {{"id", tale.ID}})
                .at("data").at("story").at("tags"),
            stored_tags);
}

TEST_F(StoryApiTest, RemoveStoryAnswersTheStoryAsItWasAndItsChaptersStay) {
  story::Story tale = Stored("Tale", "ada", true, {{"Event", "War"}}, 1'600'000'000'000);
  story::Chapter one = StoredChapter(tale, "One", "bo", 1'600'000'005'000);
  // The answer describes the story as it was before the removal, with the update time 12:26:45Z
  // that its chapter gave it. Its chapters can still be listed because they are separate documents
  // that the removal does not touch.
  object removed = Ask("ada", R"(mutation($id: String!) { removeStory(id: $id) { name tags { name } updatedDate
                                  chapters { id title } } })", {{"id", tale.ID}});
  EXPECT_EQ(removed, parse(R"({"data": {"removeStory": {"name": "Tale", "tags": [{"name": "War"}],
                              "updatedDate": "2020-09-13T12:26:45Z", "chapters": [{"id": ")" + one.ID +
                           R"(", "title": "One"}]}}})"));
  EXPECT_EQ(ErrorMessages(Ask("", R"(query($id: String!) { story(id: $id) { id } })", {{"id", tale.ID}})),
            std::vector<std::string>{"not found"});
  // The chapter is still found by its own id after its story is gone.
  EXPECT_EQ(Ask("", R"(query($id: String!) { chapter(id: $id) { title } })", {{"id", one.ID}}),
            parse(R"({"data": {"chapter": {"title": "One"}}})"));
  EXPECT_EQ(ErrorMessages(Ask("ada", R"(mutation($id: String!) { removeStory(id: $id) { id } })", {{"id", tale.ID}})),
            std::vector<std::string>{"not found"});
  // The record ends after the object id: for a removal the data key is absent, not null.
  EXPECT_EQ(HistoryJson(), std::vector<std::string>{R"({ "model" : "Story", "op" : "remove", "author" : "ada", "objectId" : ")" +
                                                    tale.ID + R"(" })"})
      << "a removal records no data";
}

// --- chapters ------------------------------------------------------------------------------------

TEST_F(StoryApiTest, AddChapterToAClosedStoryOfAnotherOwnerSucceedsAndWarns) {
  story::Story tale = Stored("Tale", "ada", true, {}, 1'600'000'000'000);
  ::testing::internal::CaptureStderr();
  object added = Ask("bo", R"(mutation($id: String!) { addChapter(input: {storyId: $id, title: "", source: "# One"}) {
                                id title author source createdDate fictionalDate editedDate } })", {{"id", tale.ID}});
  // The capture ends right after the request and before the first ASSERT. GoogleTest allows one
  // capture at a time, so a test that left early with it still active would hide later output and
  // break the next capture.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(added.contains("errors")) << boost::json::serialize(added);
  object chapter = added.at("data").at("addChapter").as_object();
  const std::string id = Text(chapter.at("id"));
  // A chapter id is longer than a story id: 24 characters starting with "SC", against 16 starting
  // with "S".
  EXPECT_EQ(id.size(), 24u);
  EXPECT_TRUE(id.starts_with("SC"));
  auto created = base::ParseRFC3339(Text(chapter.at("createdDate")));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->offset, base::Now().offset);
  EXPECT_EQ(chapter.at("editedDate"), chapter.at("createdDate"));
  chapter.erase("id");
  chapter.erase("createdDate");
  chapter.erase("editedDate");
  EXPECT_EQ(chapter, parse(R"({"title": "", "author": "bo", "source": "# One", "fictionalDate": "0001-01-01T00:00:00Z"})"));
  EXPECT_NE(log.find("WARNING: AddChapter is breaking Open rules (story.id=\"" + tale.ID +
                     R"(", story.name="Tale", chapter.author="bo", chapter.title=""))"),
            std::string::npos)
      << log;

  const std::string stored_created = base::FormatRFC3339(base::FromUnixMillis(base::ToUnixMillis(*created)));
  // Reads the story back to see the chapter's creation time as its update time, cut to
  // milliseconds as stored. The story was created in 2020, so an update time left alone would
  // differ clearly.
  EXPECT_EQ(Ask("", R"(query($id: String!) { story(id: $id) { updatedDate chapters { id } } })", {{"id", tale.ID}}),
            parse(R"({"data": {"story": {"updatedDate": ")" + stored_created + R"(", "chapters": [{"id": ")" + id +
                  R"("}]}}})"))
      << "the new chapter moves the story's update time";
  // Unlike the record of an added story, this one names the author in effect even when the input
  // gave none. The zero time, 0001-01-01T00:00:00Z, is -62135596800000 milliseconds from the Unix
  // epoch, and extended JSON writes dates before 1970 as such a number and not as text.
  EXPECT_EQ(HistoryJson(), std::vector<std::string>{
      R"({ "model" : "Chapter", "op" : "add", "author" : "bo", "objectId" : ")" + id +
      R"(", "data" : { "title" : "", "author" : "bo", "fictionalDate" : { "$date" : { "$numberLong" : "-62135596800000" } } } })"})
      << "the zero time when no date was given";
}

TEST_F(StoryApiTest, AddChapterCreditedToAnotherAuthorRecordsTheCallerAndTheCredit) {
  story::Story tale = Stored("Tale", "ada", true, {}, 1'600'000'000'000, "", true);
  // The author cy has no user record in this fixture, so a credit is stored as a name without
  // being looked up. The half second and the offset come back in the answer exactly as sent.
  object added = Ask("editor", R"(mutation($id: String!) { addChapter(input: {storyId: $id, title: "Two", source: "",
                                   author: "cy", fictionalDate: "2018-06-01T12:00:00.5+02:00"}) { id author
                                   fictionalDate } })", {{"id", tale.ID}});
  ASSERT_FALSE(added.contains("errors")) << boost::json::serialize(added);
  const std::string id = Text(added.at("data").at("addChapter").at("id"));
  EXPECT_EQ(added, parse(R"({"data": {"addChapter": {"id": ")" + id +
                         R"(", "author": "cy", "fictionalDate": "2018-06-01T12:00:00.5+02:00"}}})"));
  // The record stores the fictional date as a date and not as the sent text, so 12:00:00.5+02:00
  // becomes 10:00:00.500Z.
  EXPECT_EQ(HistoryJson(), std::vector<std::string>{
      R"({ "model" : "Chapter", "op" : "add", "author" : "editor", "objectId" : ")" + id +
      R"(", "data" : { "title" : "Two", "author" : "cy", "fictionalDate" : { "$date" : "2018-06-01T10:00:00.500Z" } } })"});
  object missing = Ask("ada", R"(mutation { addChapter(input: {storyId: "S-gone", title: "x", source: ""}) { id } })");
  EXPECT_EQ(ErrorMessages(missing), std::vector<std::string>{"not found"});
}

TEST_F(StoryApiTest, EditAndRemoveChapterFollowTheChaptersAuthor) {
  story::Story tale = Stored("Tale", "ada", true, {}, 1'600'000'000'000);
  // The chapter belongs to bo inside a story owned by ada. The two owners differ so that the test
  // can tell whose ownership counts for a chapter.
  story::Chapter one = StoredChapter(tale, "One", "bo", 1'600'000'001'000);
  const base::Time before = base::Now();

  struct Case {
    std::string user, input, answer, data;
  };
  // The cases follow one another on the same chapter. The third sends nothing and sees the date
  // left by the second, now in UTC. Fields not given are recorded as null. A chapter's record
  // holds the fictional date as a date in UTC, where a story's edit record keeps the text as it
  // was sent.
  const Case cases[] = {
      {"bo", R"({title: "First"})", R"({"title": "First", "source": "text of One", "fictionalDate": "0001-01-01T00:00:00Z"})",
       R"({ "title" : "First", "source" : null, "fictionalDate" : null })"},
      {"editor", R"({source: "new text", fictionalDate: "2018-06-01T12:00:00+02:00"})",
       R"({"title": "First", "source": "new text", "fictionalDate": "2018-06-01T12:00:00+02:00"})",
       R"({ "title" : null, "source" : "new text", "fictionalDate" : { "$date" : "2018-06-01T10:00:00Z" } })"},
      {"bo", "{}", R"({"title": "First", "source": "new text", "fictionalDate": "2018-06-01T10:00:00Z"})",
       R"({ "title" : null, "source" : null, "fictionalDate" : null })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string input = c.input;
    input.insert(1, "id: \"" + one.ID + "\"" + (input == "{}" ? "" : ", "));
    object edited = Ask(c.user, "mutation { editChapter(input: " + input + ") { title source fictionalDate editedDate createdDate } }");
    ASSERT_FALSE(edited.contains("errors")) << boost::json::serialize(edited);
    object chapter = edited.at("data").at("editChapter").as_object();
    auto edited_at = base::ParseRFC3339(Text(chapter.at("editedDate")));
    ASSERT_TRUE(edited_at);
    // Holds for the empty edit too. The chapter was stored with an edit time in 2020, so each case
    // would fail if the edit left that time alone.
    EXPECT_FALSE(edited_at->Before(before)) << "every edit moves the edit time";
    EXPECT_EQ(Text(chapter.at("createdDate")), "2020-09-13T12:26:41Z");
    chapter.erase("editedDate");
    chapter.erase("createdDate");
    EXPECT_EQ(chapter, parse(c.answer));
    EXPECT_EQ(HistoryJson().back(), R"({ "model" : "Chapter", "op" : "edit", "author" : ")" + c.user +
                                        R"(", "objectId" : ")" + one.ID + R"(", "data" : )" + c.data + " }");
  }

  // ada holds "member" and passes the first check, but editing or removing a chapter depends on
  // the chapter's author alone. The refusal leaves the chapter in place for bo to remove next.
  EXPECT_EQ(ErrorMessages(Ask("ada", R"(mutation($id: String!) { removeChapter(id: $id) { id } })", {{"id", one.ID}})),
            std::vector<std::string>{"Permission denied"})
      << "the story's owner is not the chapter's author";
  EXPECT_EQ(Ask("bo", R"(mutation($id: String!) { removeChapter(id: $id) { title source } })", {{"id", one.ID}}),
            parse(R"({"data": {"removeChapter": {"title": "First", "source": "new text"}}})"));
  EXPECT_EQ(ErrorMessages(Ask("", R"(query($id: String!) { chapter(id: $id) { id } })", {{"id", one.ID}})),
            std::vector<std::string>{"not found"});
  EXPECT_EQ(HistoryJson().back(), R"({ "model" : "Chapter", "op" : "remove", "author" : "bo", "objectId" : ")" +
                                      one.ID + R"(" })");
  // After the removal, even the former author gets "not found" for both writes.
  for (const std::string gone : {R"(mutation { editChapter(input: {id: "CID", title: "x"}) { id } })",
                                 R"(mutation { removeChapter(id: "CID") { id } })"}) {
    std::string mutation = gone;
    mutation.replace(mutation.find("CID"), 3, one.ID);
    EXPECT_EQ(ErrorMessages(Ask("bo", mutation)), std::vector<std::string>{"not found"}) << mutation;
  }
  // Three edits and one removal make 4 records. The refused removal and the two writes to the
  // removed chapter added none.
  EXPECT_EQ(HistoryJson().size(), std::size(cases) + 1);
}

// --- bad input -----------------------------------------------------------------------------------

TEST_F(StoryApiTest, DatesAndTagsAreCheckedBeforeAnyWrite) {
  story::Story tale = Stored("Tale", "ada", true, {}, 1'600'000'000'000, "2018-01-01T00:00:00Z");
  story::Chapter one = StoredChapter(tale, "One", "ada", 1'600'000'001'000);
  // One combined snapshot of both documents. All cases run against it, and it is compared once at
  // the end.
  const std::string before = StoredJson("story.stories", tale.ID) + StoredJson("story.chapters", one.ID);
  struct Case {
    std::string what, mutation, error;
  };
  // Each input is valid but for one value, and the edits also carry a new name or title, so a
  // write made before the check would show in the documents. The bad tag comes second, after a
  // good one, so the whole list must be checked before the story is stored. Dates fail for a zone
  // left out, an empty text, more than nine fraction digits, a month 13, a space in place of the
  // "T" and plain words.
  const Case cases[] = {
      {"addStory, no zone", R"(addStory(input: {name: "N", category: Story, fictionalDate: "2018-06-01T12:00:00"}))",
       ParseError("2018-06-01T12:00:00")},
      {"addStory, empty date", R"(addStory(input: {name: "N", category: Story, fictionalDate: ""}))", ParseError("")},
      {"addStory, ten fraction digits",
       R"(addStory(input: {name: "N", category: Story, fictionalDate: "2018-06-01T12:00:00.0123456789Z"}))",
       ParseError("2018-06-01T12:00:00.0123456789Z")},
      {"addStory, a tag without a name",
       R"(addStory(input: {name: "N", category: Story, tags: [{kind: Event, name: "War"}, {kind: Series, name: ""}]}))",
       "Tag kind and name cannot be empty"},
      {"editStory", R"(editStory(input: {id: "SID", name: "N", fictionalDate: "1 March 2018"}))",
       ParseError("1 March 2018")},
      {"addChapter", R"(addChapter(input: {storyId: "SID", title: "T", source: "", fictionalDate: "2018-13-01T00:00:00Z"}))",
       ParseError("2018-13-01T00:00:00Z")},
      {"editChapter", R"(editChapter(input: {id: "CID", title: "T", fictionalDate: "2018-06-01 12:00:00Z"}))",
       ParseError("2018-06-01 12:00:00Z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string mutation = "mutation { " + c.mutation + " { id } }";
    for (size_t at; (at = mutation.find("SID")) != std::string::npos;) mutation.replace(at, 3, tale.ID);
    for (size_t at; (at = mutation.find("CID")) != std::string::npos;) mutation.replace(at, 3, one.ID);
    object answer = Ask("ada", mutation);
    EXPECT_TRUE(answer.at("data").is_null());
    EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.error});
  }
  EXPECT_EQ(StoredJson("story.stories", tale.ID) + StoredJson("story.chapters", one.ID), before);
  EXPECT_EQ(Count("story.stories"), 1);
  EXPECT_EQ(Count("story.chapters"), 1);
  EXPECT_TRUE(HistoryJson().empty());

  // These do not fit the schema: an unknown category, a quoted one, an unknown tag kind, a tag
  // without its kind, a chapter without its source and an edit without an id.
  for (const std::string invalid : {R"(mutation { addStory(input: {name: "N", category: Poem}) { id } })",
                                    R"(mutation { addStory(input: {name: "N", category: "Story"}) { id } })",
                                    R"(mutation { addStory(input: {name: "N", category: Story, tags: [{kind: Place, name: "x"}]}) { id } })",
                                    R"(mutation { addStoryTag(input: {id: "x", tag: {name: "x"}}) { id } })",
                                    R"(mutation { addChapter(input: {storyId: "x", title: "T"}) { id } })",
                                    R"(mutation { editStory(input: {name: "N"}) { id } })"}) {
    SCOPED_TRACE(invalid);
    // editor holds the permissions for adding and editing stories and chapters, so these refusals
    // cannot come from a permission check.
    object answer = Ask("editor", invalid);
    EXPECT_FALSE(answer.contains("data")) << "refused by validation: " << boost::json::serialize(answer);
    EXPECT_FALSE(ErrorMessages(answer).empty());
  }
  EXPECT_EQ(Count("story.stories"), 1);
  EXPECT_TRUE(HistoryJson().empty());
}

TEST_F(StoryApiTest, UserStringsAreValuesNeverOperators) {
  // Texts that MongoDB would read as an operator, an operator document or a field path if they
  // were placed in a query as anything but a value.
  const std::string texts[] = {"$gt", R"({"$ne": null})", "a.b", "$where"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    object vars{{"t", text}};
    // The same text serves as name, author and tag. Its author is not the caller, so the mutation
    // needs story.add, which editor holds.
    object added = Ask("editor", R"(mutation($t: String!) { addStory(input: {name: $t, category: Story, author: $t,
                                     listed: true, tags: [{kind: Event, name: $t}]}) { id name author tags { name } } })",
                       vars);
    ASSERT_FALSE(added.contains("errors")) << boost::json::serialize(added);
    EXPECT_EQ(Text(added.at("data").at("addStory").at("author")), text);
    object by_author = Ask("", R"(query($t: String) { stories(filter: {author: $t}) { name } })", vars);
    // Exactly one story must match, although those of the earlier texts are stored as well. If the
    // text of the second case worked as a "not equal to null" condition, the list would hold the
    // other stories too.
    EXPECT_EQ(NamesOf(by_author, "stories"), std::vector<std::string>{text}) << "matched as a plain value";
    object by_tag = Ask("", R"(query($t: String!) { stories(filter: {tags: [{kind: Event, name: $t}]}) { name } })", vars);
    EXPECT_EQ(NamesOf(by_tag, "stories"), std::vector<std::string>{text});
    // Used as an id the text must match nothing. An operator that took effect here would find one
    // of the stories just stored.
    EXPECT_EQ(ErrorMessages(Ask("", R"(query($t: String!) { story(id: $t) { id } })", vars)),
              std::vector<std::string>{"not found"});
    EXPECT_EQ(ErrorMessages(Ask("", R"(query($t: String!) { chapter(id: $t) { id } })", vars)),
              std::vector<std::string>{"not found"});
  }
  // One listed story per text, so four in all: every text was stored, and none of the queries
  // changed or removed a story.
  EXPECT_EQ(NamesOf(Ask("", "{ stories { name } }"), "stories").size(), std::size(texts));
}

}  // namespace
}  // namespace taldex::api
