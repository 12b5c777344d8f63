/*
 * Checks two text rules on values built in memory, with no database: CleanNick cuts one ending
 * from a nick, and LogNicks turns a list of posts into the nicks that take part. Each table row
 * holds an input and its exact result. The nick lists are compared as whole vectors, so their
 * order matters as well as their contents.
 */
#include <gtest/gtest.h>

#include "model/log/derivation.h"

namespace taldex::log {
namespace {

TEST(CleanNick, CutsAtMostTheFirstMatchingEnding) {
  // Only one ending goes per call: "Bo''" keeps its first quote and "Lux\x0f," keeps the control
  // character. The s goes only with a quote mark before it, so "Ses" stays whole, and a nick that
  // is nothing but an ending becomes empty.
  struct Case {
    const char* nick;
    const char* cleaned;
  };
  const Case cases[] = {
      {"Tia'", "Tia"},
      {"Ren's", "Ren"},
      {"Ren`s", "Ren"},
      {"Kai`", "Kai"},
      {"Mara,", "Mara"},
      {"Ana's,", "Ana's"},  // only the comma goes
      {"Lux\x0f", "Lux"},
      {"Lux\x0f,", "Lux\x0f"},
      {"Bo''", "Bo'"},
      {"Ses", "Ses"},
      {"'s", ""},
      {"Plain", "Plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanNick(c.nick), c.cleaned) << c.nick;
}

// Fills only the three fields these cases vary; the others keep their defaults.
Post MakePost(const char* kind, const char* nick, const char* text) {
  Post post;
  post.Kind = kind;
  post.Nick = nick;
  post.Text = text;
  return post;
}

TEST(LogNicks, NamedNicksLessStruckOnes) {
  struct Case {
    const char* name;
    std::vector<Post> posts;
    std::vector<std::string> nicks;
  };
  // A "chars" text is split at white space, a no-break space included. A leading minus strikes a
  // nick, and otherwise the first plus is dropped wherever it stands, so "Jo+y" names Joy. A
  // strike holds for the whole log, whether it comes before or after the nick's own posts.
  const Case cases[] = {
      {"no posts", {}, {}},
      {"only other kinds", {MakePost("scene", "Tia", "x"), MakePost("Text", "Tia", "x")}, {}},
      {"text and action",
       {MakePost("text", "Tia'", "Hello"), MakePost("action", "Ren's", "waves"), MakePost("text", "Mara,", "hi")},
       {"Mara", "Ren", "Tia"}},
      {"same nick twice", {MakePost("text", "Ren's", "a"), MakePost("text", "Ren", "b")}, {"Ren"}},
      {"skipped posts",
       {MakePost("text", "Bo", "(ooc)"), MakePost("text", "Guest(2)", "hi"), MakePost("text", "[E]Zed", "hi")},
       {}},
      {"chars example", {MakePost("chars", "GM", "+Kala -Ren Jo+y")}, {"Joy", "Kala"}},
      {"struck before it posts", {MakePost("chars", "GM", "-Ren"), MakePost("text", "Ren", "late")}, {}},
      {"struck after it posts", {MakePost("text", "Ren", "early"), MakePost("chars", "GM", " -Ren ")}, {}},
      {"only the first plus goes", {MakePost("chars", "GM", "++Ann A+b+c")}, {"+Ann", "Ab+c"}},
      {"runs of white space", {MakePost("chars", "GM", "\tKala \n\n Joy\xc2\xa0Ren")}, {"Joy", "Kala", "Ren"}},
      {"empty nicks name nobody", {MakePost("chars", "GM", "+ -"), MakePost("text", "'", "hi")}, {}},
      {"case matters", {MakePost("text", "Ren", "a"), MakePost("chars", "GM", "-ren")}, {"Ren"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LogNicks(c.posts), c.nicks) << c.name;
}

}  // namespace
}  // namespace taldex::log
