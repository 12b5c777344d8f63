/*
 * Checks single posts in the database: the position a new post gets, the fields it needs, how a
 * log's posts are sorted and filtered, and how edits and lookups behave. Posts are added through
 * the log or stored by hand under its long identifier, then read back through the model or the raw
 * collection. Blank text is treated in two ways: creation refuses it, and an edit takes it as no
 * change.
 */
#include "log_fixture.h"
#include "mongo/monitor.h"

namespace taldex::log {
namespace {

using testing::At;
using testing::LogTest;

TEST_F(LogTest, NewPostAppendsWhateverItsTime) {
  const Log log = MakeLog();
  auto first = log.NewPost(At("2018-03-04T21:00:00.123456Z"), "text", "Tia", "Hello");
  // This post is an hour earlier than the first but still gets position 2, because positions
  // follow the order of adding.
  auto second = log.NewPost(At("2018-03-04T20:00:00Z"), "action", "Ren", "waves");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Position, 1);
  EXPECT_EQ(second->Position, 2);
  EXPECT_EQ(first->LogID, "L1");
  EXPECT_TRUE(first->ID.starts_with("P"));
  auto stored = StoredPosts().FindOne(mongo::Filter("_id", first->ID));
  ASSERT_TRUE(stored);
  // The post refers to its log by short ID, and its time is cut to milliseconds, from .123456 to
  // .123. The returned object is therefore not compared with the stored time directly.
  EXPECT_EQ(stored->view().ToJson(), R"({ "_id" : ")" + first->ID +
                                         R"(", "logId" : "L1", "time" : { "$date" : "2018-03-04T21:00:00.123Z" }, )"
                                         R"("kind" : "text", "nick" : "Tia", "text" : "Hello", "position" : 1 })");
  EXPECT_EQ(FindPostID(first->ID).value().Time, At("2018-03-04T21:00:00.123Z"));
}

TEST_F(LogTest, NewPostRefusesEmptyFieldsWithoutUsingAPosition) {
  const Log log = MakeLog();
  struct Case {
    const char *kind, *nick, *text;
  };
  for (const Case& c : {Case{"", "Tia", "x"}, Case{"text", "", "x"}, Case{"text", "Tia", ""}}) {
    auto post = log.NewPost(At("2018-03-04T21:00:00Z"), c.kind, c.nick, c.text);
    ASSERT_FALSE(post);
    EXPECT_EQ(post.error().message(), "Missing/empty parameters");
  }
  EXPECT_EQ(StoredPosts().Count(mongo::Doc()).value(), 0);
  // The refused posts took no number, so the first valid one still gets 1. The check for empty
  // fields must come before the counter is advanced.
  EXPECT_EQ(Add(log, "Tia", "x").Position, 1);
}

TEST_F(LogTest, PostsReadsBothIdentifiersInPositionOrderAndFiltersKinds) {
  const Log log = MakeLog();
  const Log other = MakeLog("#market");
  Add(log, "Tia", "a");
  // Stored before b and c but at position 4, so reading in order of insertion would give the wrong
  // result. The counter does not move here, which is why b still gets 2.
  AddUnderLongID(log, "Pold4", "Ren", "d", 4, "action");
  Add(log, "Tia", "b", "scene");
  AddUnderLongID(log, "Pold3", "Ren", "c", 3, "Text");
  Add(other, "Kai", "elsewhere");
  EXPECT_EQ(Order(log), "a1 b2 c3 d4");

  auto texts = [&](const std::vector<std::string>& kinds) {
    std::string out;
    const auto posts = log.Posts(kinds);
    EXPECT_TRUE(posts);
    for (const Post& p : posts.value_or(std::vector<Post>{})) out += p.Text;
    return out;
  };
  EXPECT_EQ(texts({"TEXT"}), "a");  // kinds are lower-cased; the stored "Text" never matches
  EXPECT_EQ(texts({"Text"}), "a");
  // The order of the kinds does not matter; the posts come back by position.
  EXPECT_EQ(texts({"text", "ACTION"}), "ad");
  EXPECT_EQ(texts({"$gt"}), "");
  // An empty list of kinds means no filter, so even the post stored as "Text" is returned.
  EXPECT_EQ(texts({}), "abcd");
}

TEST_F(LogTest, EditOfAPostWritesOnlyWhatDiffers) {
  const Log log = MakeLog();
  // Reads the post back first, so the edits compare against the values the database holds.
  Post post = FindPostID(Add(log, "Tia", "Hello").ID).value();
  const uint64_t before = mongo::CommandsSent();
  // Empty strings, a zero time and values left out all mean "keep what is there", so a post's text
  // cannot be cleared this way.
  ASSERT_TRUE(post.Edit(post.Time, std::string(""), std::string(""), std::string("")));
  ASSERT_TRUE(post.Edit(base::Time{}, std::string("text"), std::string("Tia"), std::string("Hello")));
  ASSERT_TRUE(post.Edit({}, {}, {}, {}));
  EXPECT_EQ(mongo::CommandsSent(), before) << "an edit that changes nothing must not reach the database";

  // 23:00 at +01:00 is the instant 22:00 UTC. The empty nick leaves "Tia" in place while the other
  // two fields change.
  ASSERT_TRUE(post.Edit(At("2018-03-04T23:00:00+01:00"), std::string("action"), std::string(""), {}));
  EXPECT_EQ(post.Kind, "action");
  EXPECT_EQ(post.Nick, "Tia");
  EXPECT_TRUE(post.Time.SameInstant(At("2018-03-04T22:00:00Z")));
  const Post stored = FindPostID(post.ID).value();
  EXPECT_EQ(stored.Kind, "action");
  EXPECT_EQ(stored.Position, 1);
  EXPECT_TRUE(stored.Time.SameInstant(post.Time));

  ASSERT_TRUE(RemovePost(post.ID));
  // The copy shows that a failed write leaves the object's fields alone.
  const Post kept = post;
  EXPECT_TRUE(post.Edit({}, {}, std::string("Ren"), {}).error().Is(mongo::kNotFound));
  EXPECT_EQ(post, kept);
}

TEST_F(LogTest, FindAndListPostsByIdentifier) {
  const Log log = MakeLog();
  const Post a = Add(log, "Tia", "a");
  const Post b = Add(log, "Tia", "b");
  EXPECT_EQ(FindPostID(a.ID).value(), a);
  EXPECT_EQ(FindPostID(b.ID).value(), b);
  EXPECT_EQ(FindPostID(a.ID)->Text, "a");
  for (const std::string& unknown : {std::string("P0"), std::string("$gt")}) {
    EXPECT_EQ(FindPostID(unknown).error().message(), "not found");
  }
  // Unknown IDs are passed over without an error, so two of the four give a post.
  auto listed = ListPostIDs({b.ID, "P0", a.ID, R"({"$ne": null})"});
  ASSERT_TRUE(listed);
  // Collected in a set because the order of the result is not part of what is checked.
  std::set<std::string> texts;
  for (const Post& p : *listed) texts.insert(p.Text);
  EXPECT_EQ(texts, (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace taldex::log
