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

std::vector<client::StoredPost> Log(std::string_view letters) {
  std::vector<client::StoredPost> log;
  for (char c : letters) {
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
      {"the log ends otherwise", "abx", "abcd", 0},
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

TEST(PostsAlreadyInLog, ComparesKindNickAndText) {
  std::vector<client::StoredPost> log = Log("ab");
  const std::vector<PlannedPost> plan = Plan("abc");
  log[1].kind = "action";
  EXPECT_EQ(PostsAlreadyInLog(log, plan), 0u);
  log[1] = Log("ab")[1];
  log[1].nick = "B";
  EXPECT_EQ(PostsAlreadyInLog(log, plan), 0u);
  log[1] = Log("ab")[1];
  log[1].time.offset = 3600;  // the same instant shown in another zone
  EXPECT_EQ(PostsAlreadyInLog(log, plan), 2u);
}

}  // namespace
}  // namespace taldex::import
