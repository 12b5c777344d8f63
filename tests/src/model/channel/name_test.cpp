/*
 * Checks that a channel name is valid with at least three bytes or a leading hash.
 */
#include <gtest/gtest.h>

#include "model/channel/channel.h"

namespace taldex::channel {
namespace {

TEST(ValidName, ThreeBytesOrALeadingHash) {
  struct Case {
    const char* name;
    bool valid;
  };
  // The last name is one letter of two bytes.
  const Case cases[] = {{"#a", true}, {"#", true}, {"abc", true}, {"#lobby", true},
                        {"ab", false}, {"", false}, {"a#", false}, {"\xc3\x84", false}};
  for (const Case& c : cases) EXPECT_EQ(ValidName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace taldex::channel
