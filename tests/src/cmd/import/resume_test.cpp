// Where an import continues: the longest end of the log that is the start of
// the file, post for post.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/taldex-import/resume.h"

namespace taldex::import {
namespace {

// A post per letter: "a" is said by A at minute 0, "b" at minute 1, ...; an
// upper-case letter is the same text at another time.
client::NewPost PostOf(char letter) {
  const bool shifted = letter >= 'A' && letter <= 'Z';
  const char lower = shifted ? static_cast<char>(letter - 'A' + 'a') : letter;
  return {.time = base::FromUnixMillis((lower - 'a' + (shifted ? 100 : 0)) * 60'000),
          .kind = "text",
          .nick = "A",
          .text = std::string(1, lower)};
}

std::vector<PlannedPost> Plan(std::string_view letters) {
  std::vector<PlannedPost> plan;
  for (char c : letters) plan.push_back({.line = plan.size() + 1, .post = PostOf(c)});
  return plan;
}

// A stored post per letter as PostOf makes it; a "'" after a letter is that
// post with its text edited on the server.
std::vector<client::StoredPost> Log(std::string_view letters) {
  std::vector<client::StoredPost> log;
  for (char c : letters) {
    if (c == '\'') {
      log.back().text += " (edited)";
      continue;
    }
    const client::NewPost post = PostOf(c);
    log.push_back({.time = post.time, .kind = post.kind, .nick = post.nick, .text = post.text,
                   .position = static_cast<int64_t>(log.size() + 1)});
  }
  return log;
}

TEST(PostsAlreadyInLog, FindsTheLogsEndInTheFilesStart) {
  struct Case {
    const char* name;
    const char* log;
    const char* plan;
    size_t want;
  };
  const Case cases[] = {
      {"a new log", "", "abc", 0},
      {"an empty file", "abc", "", 0},
      {"interrupted after two", "ab", "abcd", 2},
      {"finished", "abcd", "abcd", 4},
      {"appended after other posts", "xyzab", "abcd", 2},
      {"a post added by hand at the end", "abX", "abcd", 2},
      {"a repeated start: the longest overlap", "aab", "aabaac", 3},
      {"a repeated start, cut in its middle", "xaaba", "aabaac", 4},
      {"a false start before the overlap", "aaab", "aabc", 3},
      {"the same texts at other times are other posts", "AB", "abcd", 0},
      {"one post again", "a", "aaaa", 1},
      {"a log longer than the file", "qrstuvwxyzabc", "abc", 3},
      {"a log that holds the file twice", "abcabc", "abc", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PostsAlreadyInLog(Log(c.log), Plan(c.plan)), c.want);
  }
}

// After an import the log lives on: posts are edited, added, moved and
// removed by hand. A rerun finds where the file continues all the same.
TEST(PostsAlreadyInLog, ToleratesWhatWasDoneToTheLogSince) {
  struct Case {
    const char* name;
    const char* log;
    const char* plan;
    size_t want;
  };
  const Case cases[] = {
      {"finished, then a post added by hand", "abcdX", "abcd", 4},
      {"finished, then posts added by hand between", "abXcYd", "abcd", 4},
      {"finished, then a post edited", "ab'cd", "abcd", 4},
      {"finished, then the last post edited", "abcd'", "abcd", 4},
      {"interrupted, then the last post edited", "ab'", "abcd", 2},
      {"interrupted, then a post added by hand", "abX", "abcd", 2},
      {"finished, then a post removed", "acd", "abcd", 4},
      {"finished, then a post moved", "adbc", "abcd", 4},
      {"interrupted, then a post moved to the start", "cab", "abcde", 3},
      {"interrupted, then the first post moved to the end", "bca", "abcde", 3},
      {"a post edited both in time and text is the log's own", "aB'", "abc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PostsAlreadyInLog(Log(c.log), Plan(c.plan)), c.want);
  }
}

TEST(PostsAlreadyInLog, AnEditedKindNickOrTextIsStillThePost) {
  const std::vector<PlannedPost> plan = Plan("abc");
  struct Case {
    const char* name;
    void (*edit)(client::StoredPost&);
    size_t want;
  };
  const Case cases[] = {
      {"kind", [](client::StoredPost& post) { post.kind = "action"; }, 2},
      {"nick", [](client::StoredPost& post) { post.nick = "B"; }, 2},
      {"the zone it is shown in", [](client::StoredPost& post) { post.time.offset = 3600; }, 2},
      {"time: the same words at another time are another post",
       [](client::StoredPost& post) { post.time = base::AddSeconds(post.time, 1); }, 1},
      {"time and nick",
       [](client::StoredPost& post) {
         post.time = base::AddSeconds(post.time, 1);
         post.nick = "B";
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<client::StoredPost> log = Log("ab");
    c.edit(log[1]);
    EXPECT_EQ(PostsAlreadyInLog(log, plan), c.want);
  }
}

// Two posts of one nick in one minute (irssi's stamps show no seconds): the
// second is not taken for the first one edited.
TEST(PostsAlreadyInLog, PostsOfOneMinuteAreToldApartByTheirText) {
  std::vector<PlannedPost> plan = Plan("ab");
  plan[1].post.time = plan[0].post.time;
  std::vector<client::StoredPost> log = Log("a");
  EXPECT_EQ(PostsAlreadyInLog(log, plan), 1u);
  log.push_back(log[0]);
  log[1].text = "b";
  EXPECT_EQ(PostsAlreadyInLog(log, plan), 2u);
}

}  // namespace
}  // namespace taldex::import
