/*
 * Checks how nicks are compared ignoring case, first as two plain strings and then against the
 * nicks a character holds.
 */
#include <gtest/gtest.h>

#include "model/character/character.h"
#include "model/character/nick_fold.h"

namespace taldex::character {
namespace {

TEST(SameNickIgnoringCase, SimpleUnicodeCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Folding maps one letter to one letter, so sharp s never equals "SS". A byte that is not valid
  // UTF-8 matches only itself, while the letters around it still fold.
  const Case cases[] = {
      {"Alice", "ALICE", true},
      {"alice", "Alice", true},
      {"\xc3\x84LICE", "\xc3\xa4lice", true},  // ÄLICE, älice
      {"\xce\xa3\xce\xb9\xcf\x82", "\xcf\x83\xce\xb9\xcf\x83", true},  // Σις and σισ: final sigma folds to sigma
      {"Alice", "Alicia", false},
      {"Alice", "Alic", false},
      {"Stra\xc3\x9f" "e", "STRASSE", false},  // ß would need a full fold
      {"", "", true},
      {"a", "", false},
      {"bad\xff", "BAD\xff", true},
      {"bad\xff", "bad\xfe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameNickIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    // The swapped call checks that the order of the arguments does not matter.
    EXPECT_EQ(SameNickIgnoringCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(HasNick, AnyHeldNickIgnoringCase) {
  Character c;
  c.Nicks = {"Alice", "\xc3\x84rger"};
  EXPECT_TRUE(c.HasNick("ALICE"));
  EXPECT_TRUE(c.HasNick("\xc3\xa4RGER"));
  EXPECT_FALSE(c.HasNick("Bob"));
  // Without nicks there is nothing to match, not even an empty one.
  EXPECT_FALSE(Character{}.HasNick(""));
}

}  // namespace
}  // namespace taldex::character
