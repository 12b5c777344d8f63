// A database with the archive's collections set up, and helpers to fill it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task.h"
#include "base/time.h"
#include "model/channel/channel.h"
#include "model/character/character.h"
#include "model/counter/counter.h"
#include "model/log/derivation.h"
#include "model/log/log.h"
#include "model/log/post.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "support/db_fixture.h"

namespace taldex::log::testing {

// Reads a time for a test. A bad text is recorded as a failure without ending the test, which goes
// on with the default time.
inline base::Time At(const char* rfc3339) {
  auto time = base::ParseRFC3339(rfc3339);
  EXPECT_TRUE(time) << rfc3339;
  return time.value_or(base::Time{});
}

// Gives each test a prepared store and shortcuts that record a failure themselves. The shortcuts
// then return an empty record instead of stopping, so a test can show further failures after the
// first.
class LogTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base set-up only ends that function, so it has to be asked
    // for here before the store is touched.
    if (IsSkipped() || HasFatalFailure()) return;
    channel::Register();
    counter::Register();
    character::Register();
    Register();
    SetupStore();
  }
  void TearDown() override {
    // Derivations and other background work must end while the database is still there, so both
    // waits come before the base class tears it down.
    WaitDerivationsIdleForTesting();
    base::WaitBackgroundIdle();
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "log"; }

  mongo::Collection Logs() const { return db().GetCollection("scrivo3.logs"); }
  mongo::Collection StoredPosts() const { return db().GetCollection("scrivo3.posts"); }
  mongo::Collection UnknownNicks() const { return db().GetCollection("scrivo3.unknown_nicks"); }

  Log MakeLog(const std::string& channel = "#tavern", const char* date = "2018-03-04T20:05:12Z", bool open = false) {
    auto log = New(At(date), channel, "", "", "", open);
    EXPECT_TRUE(log) << log.error().message();
    return log.value_or(Log{});
  }

  // Every post gets the same time unless a test calls NewPost itself, so the order of a log's
  // posts rests on their positions.
  Post Add(const Log& log, const std::string& nick, const std::string& text, const std::string& kind = "text") {
    auto post = log.NewPost(At("2018-03-04T20:06:00Z"), kind, nick, text);
    EXPECT_TRUE(post) << post.error().message();
    return post.value_or(Post{});
  }

  // A post as the earlier server stored it: under the log's long identifier.
  Post AddUnderLongID(const Log& log, const std::string& id, const std::string& nick, const std::string& text,
                      int64_t position, const std::string& kind = "text") {
    Post post{id, log.ID, At("2018-03-04T20:06:00Z"), kind, nick, text, position};
    // Writes the document directly instead of going through NewPost, so nothing assigns a position
    // and the caller must pass one that is free.
    mongo::Builder doc;
    doc.Str("_id", post.ID).Str("logId", post.LogID).Time("time", post.Time).Str("kind", kind).Str("nick", nick);
    doc.Str("text", text).Int("position", position);
    EXPECT_TRUE(StoredPosts().InsertOne(std::move(doc).Build()));
    return post;
  }

  // The texts of the log's posts in position order, each with its position: "a1 b2 c3".
  std::string Order(const Log& log) {
    auto posts = log.Posts();
    EXPECT_TRUE(posts) << posts.error().message();
    std::string out;
    for (const Post& p : posts.value_or(std::vector<Post>{})) {
      // The position follows its text without a space, and the blank goes between posts only, so
      // an empty log gives an empty string.
      out += (out.empty() ? "" : " ") + p.Text + std::to_string(p.Position);
    }
    return out;
  }

  character::Character MakeCharacter(const std::string& nick, const std::vector<std::string>& more = {}) {
    auto c = character::New(nick, nick + " Person", "", "ann", "");
    EXPECT_TRUE(c) << c.error().message();
    for (const std::string& extra : more) EXPECT_TRUE(c->AddNick(extra));
    return c.value_or(character::Character{});
  }

  // Gives 0 when the nick has no entry and -1 when the entry lacks a readable score, so a test can
  // tell a removed entry from an incomplete one.
  int64_t Score(const std::string& nick) {
    auto doc = UnknownNicks().FindOne(mongo::Filter("_id", nick));
    if (!doc) return 0;
    return doc->view().GetInt("score").value_or(-1);
  }
};

}  // namespace taldex::log::testing
