/*
 * Makes many story and chapter identifiers to check their form and that none repeats, and checks
 * how tags compare. It calls the functions directly and uses no fixture.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/story/story.h"

namespace taldex::story {
namespace {

TEST(StoryIDTest, IdentifiersHaveTheirPrefixLengthAndAlphabet) {
  struct Case {
    const char* what;
    base::Result<std::string> (*make)();
    std::string prefix;
    size_t length;
  };
  // The length includes the prefix, so a story ID has 15 characters after "S" and a chapter ID 22
  // after "SC".
  const Case cases[] = {{"story", makeStoryID, "S", 16}, {"chapter", makeChapterID, "SC", 24}};
  for (const Case& c : cases) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
      auto id = c.make();
      ASSERT_TRUE(id) << id.error().message();
      ASSERT_EQ(id->size(), c.length) << c.what << ": " << *id;
      ASSERT_TRUE(id->starts_with(c.prefix)) << *id;
      // The prefix is skipped because its capitals are outside the allowed set of digits and small
      // letters.
      for (char ch : id->substr(c.prefix.size()))
        ASSERT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')) << c.what << ": " << *id;
      seen.insert(*id);
    }
    EXPECT_EQ(seen.size(), 200u) << c.what << " identifiers repeat";
  }
}

TEST(TagTest, EqualityIsExactAndOrderIsKindThenName) {
  const Tag a{"Character", "Ada"};
  EXPECT_TRUE(a.Equal(Tag{"Character", "Ada"}));
  EXPECT_FALSE(a.Equal(Tag{"Character", "ada"}));
  EXPECT_FALSE(a.Equal(Tag{"Location", "Ada"}));
  // Kind decides before name, so Zed comes first here although Ada is the smaller name.
  EXPECT_LT((Tag{"Character", "Zed"}), (Tag{"Event", "Ada"}));
  EXPECT_LT((Tag{"Event", "B"}), (Tag{"Event", "a"}));  // byte order: capitals first
}

}  // namespace
}  // namespace taldex::story
