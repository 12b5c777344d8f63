// The typed API calls of the tools against the stand-in archive: what each
// sends (documents valid against the API's schema) and how each reads the
// answer, refusals included.
#include <gtest/gtest.h>

#include "client/archive.h"
#include "fake_archive.h"
#include "graphql/language/parser.h"

namespace taldex::client {
namespace {

// Takes the value without checking it, so the text must be a valid RFC 3339 time.
base::Time At(const char* text) { return *base::ParseRFC3339(text); }

// Shortens the common case of a "text" post. Posts of another kind are written out in full in the
// tests.
NewPost Said(const char* time, const char* nick, const char* text) {
  return {.time = At(time), .kind = "text", .nick = nick, .text = text};
}

TEST(Archive, LogsInAndIsRefusedAWrongPassword) {
  testing::FakeArchive fake;
  // The archive sends through the fake, which is declared first and so outlives it.
  Archive archive(fake);
  auto refused = archive.Login("Tester", "wrong");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Error logging in: WrongPass");
  auto user = archive.Login("Tester", "secret");
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->id, "Tester");
  EXPECT_TRUE(user->Holds("post.add"));
  EXPECT_FALSE(user->Holds("post.remove"));
  EXPECT_TRUE(archive.Logout());
  EXPECT_FALSE(fake.logged_in);
  // The refused login, the accepted one and the logout: a refusal counts as a request too.
  EXPECT_EQ(archive.requests(), 3u);
  // Stays at 0 as long as the documents sent by the calls above are valid against the schema.
  EXPECT_EQ(fake.invalid_documents, 0u);
}

TEST(Archive, FindsMakesAndListsLogs) {
  testing::FakeArchive fake;
  Archive archive(fake);
  ASSERT_TRUE(archive.Login("Tester", "secret"));
  auto made = archive.AddLog({.date = At("2018-03-04T23:40:30+01:00"), .channel = "#tavern"});
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->short_id, "L1");
  // The ID is built from the time in UTC, not from the offset that was sent: 23:40:30+01:00 is
  // 22:40:30Z, which gives 224030000 with the milliseconds. The "#" of the channel is left out.
  EXPECT_EQ(made->id, "2018-03-04_224030000_tavern");
  EXPECT_EQ(made->channel, "#tavern");
  EXPECT_TRUE(made->date.SameInstant(At("2018-03-04T22:40:30Z")));

  // The same instant as above written with another offset. It leads to the same ID, so the second
  // log is refused as a duplicate.
  auto twice = archive.AddLog({.date = At("2018-03-04T22:40:30Z"), .channel = "#tavern"});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message(), "E11000 duplicate key error collection: scrivo3.logs") << "the server's text";

  // One lookup takes both forms, the short ID and the long one, and must lead to the same log.
  for (const char* id : {"L1", "2018-03-04_224030000_tavern"}) {
    auto found = archive.FindLog(id);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_TRUE(*found) << id;
    EXPECT_EQ((*found)->short_id, "L1");
  }
  // The answer has two layers: the outer result tells whether the request worked, the inner
  // optional whether there is such a log. Callers must check both before they read the log.
  auto missing = archive.FindLog("L99");
  ASSERT_TRUE(missing) << "not found is an answer, not a failure";
  EXPECT_FALSE(*missing);

  ASSERT_TRUE(archive.AddLog({.date = At("2018-03-11T20:00:00Z"), .channel = "#tavern"}));
  ASSERT_TRUE(archive.AddLog({.date = At("2018-03-05T20:00:00Z"), .channel = "#other"}));
  auto listed = archive.LogsInChannel("#tavern");
  ASSERT_TRUE(listed);
  // Three logs exist by now. The one in #other is filtered out, and L2 of 11 March comes before L1
  // of 4 March.
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].short_id, "L2") << "newest first";
  EXPECT_EQ((*listed)[1].short_id, "L1");
  EXPECT_EQ(fake.invalid_documents, 0u);
}

TEST(Archive, AddsPostsInOneRequestAndStopsAtTheFirstRefusal) {
  testing::FakeArchive fake;
  Archive archive(fake);
  ASSERT_TRUE(archive.Login("Tester", "secret"));
  const std::string log = fake.AddLog("#tavern", At("2018-03-04T22:40:30Z"));
  // The batches below are cut from this list: the first holds entries 0 and 1, the second entries
  // 1 to 3, with "boom" in the middle of it.
  const std::vector<NewPost> posts = {
      Said("2018-03-04T23:40:30+01:00", "Bram", "Welcome."),
      {.time = At("2018-03-04T23:41:02+01:00"), .kind = "action", .nick = "Alice", .text = "shakes the rain."},
      Said("2018-03-04T23:41:40+01:00", "Alice", "boom"),
      Said("2018-03-04T23:42:00+01:00", "Alice", "never sent"),
  };
  const size_t before = archive.requests();
  auto all = archive.AddPosts(log, std::span(posts).first(2));
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(all->added, 2u);
  EXPECT_FALSE(all->refused);

  fake.refuse_text = "boom";
  // Still a successful result: a post that the server refuses is reported in the answer, next to
  // the number of posts added before it.
  auto refused = archive.AddPosts(log, std::span(posts).subspan(1));
  ASSERT_TRUE(refused) << refused.error().message();
  EXPECT_EQ(refused->added, 1u);
  // An index into the batch, not into the full list. "boom" is entry 2 of posts but entry 1 of the
  // span that was passed, so a caller that sends slices has to add its own offset.
  EXPECT_EQ(refused->refused, 1u);
  EXPECT_EQ(refused->message, "refused: boom");
  EXPECT_EQ(archive.requests(), before + 2) << "one request per batch";
  // The second request carried all three posts, including the one after the refusal. Stopping is
  // up to the server, as the client does not send them one by one.
  EXPECT_EQ(fake.batch_sizes, (std::vector<size_t>{2, 3}));

  auto stored = archive.Posts(log);
  ASSERT_TRUE(stored) << stored.error().message();
  // Two posts from the first batch and one from the second. The post after "boom" was in the
  // request and must not be stored.
  ASSERT_EQ(stored->size(), 3u);
  EXPECT_EQ((*stored)[0].text, "Welcome.");
  EXPECT_EQ((*stored)[1].kind, "action");
  // The same action post was part of both batches, so it is stored twice, and positions go on
  // counting over batches.
  EXPECT_EQ((*stored)[2].text, "shakes the rain.");
  EXPECT_EQ((*stored)[2].position, 3);
  EXPECT_TRUE((*stored)[0].time.SameInstant(At("2018-03-04T22:40:30Z")));

  ASSERT_TRUE(archive.Logout());
  auto anonymous = archive.AddPosts(log, std::span(posts).first(1));
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->added, 0u);
  // Without a login the first post is already refused, which gives index 0 and nothing added.
  // Index 0 is a refusal, unlike the empty optional of a complete batch.
  EXPECT_EQ(anonymous->refused, 0u);
  EXPECT_EQ(anonymous->message, "Unauthorized");
  EXPECT_EQ(fake.invalid_documents, 0u);
}

TEST(Archive, AnswersWithoutDataAreFailures) {
  // Answers each request with the text in body, whatever was asked. The status is 200 throughout,
  // so the failures below come from reading the answer and not from HTTP.
  struct Broken final : Transport {
    std::string body;
    base::Result<HttpAnswer> Post(std::string_view) override { return HttpAnswer{200, "application/json", body}; }
  } broken;
  Archive archive(broken);
  broken.body = R"({"errors":[{"message":"Cannot query field \"logs\" on type \"Query\"."}]})";
  auto listed = archive.LogsInChannel("#tavern");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message(), "Cannot query field \"logs\" on type \"Query\".");
  // The shape of the answer is right and just the date cannot be read. The call must fail with the
  // parser's own words, and not return a log with a made-up time.
  broken.body = R"({"data":{"log":{"id":"x","shortId":"L1","date":"yesterday","channelName":"#t"}}})";
  auto found = archive.FindLog("L1");
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().message().starts_with("the server sent a date that is no time: parsing time \"yesterday\""))
      << found.error().message();
  // Posts go by the aliases p0, p1 and so on, and an error is matched to its post through the
  // path. "x7" is no such alias, so the refusal cannot be pinned to a post, and the call fails as
  // a whole where the same text on a post would be a refusal.
  broken.body = R"({"errors":[{"message":"Unauthorized","path":["x7"]}],"data":null})";
  const std::vector<NewPost> one = {Said("2018-03-04T23:40:30+01:00", "Bram", "hi")};
  auto batch = archive.AddPosts("L1", one);
  ASSERT_FALSE(batch) << "an error on no post of the batch fails the batch";
  EXPECT_EQ(batch.error().message(), "Unauthorized");
}

// The document grows with each post, by a variable and an aliased field. Anyone who asks for more
// fields per post or raises the batch size has to stay below the limit, or the server would refuse
// full batches while small ones still work.
TEST(AddPostsDocument, AFullBatchStaysWithinTheServersTokenLimit) {
  graphql::language::ParseOptions options;
  options.max_tokens = 20000;  // the server's limit for request documents
  auto parsed = graphql::language::Parse(AddPostsDocument(100), options);
  ASSERT_TRUE(parsed) << parsed.error().message;
  // Pins the exact text for two posts: the number in a variable and in its alias is the index of
  // the post in the batch.
  EXPECT_EQ(AddPostsDocument(2),
            "mutation AddPosts($p0: AddPostInput!, $p1: AddPostInput!) { p0: addPost(input: $p0) { position } "
            "p1: addPost(input: $p1) { position } }");
}

}  // namespace
}  // namespace taldex::client
