/*
 * Fixes the exact text of log and post identifiers. Tables feed known times, channels and random
 * numbers to the functions and compare whole strings, which works for posts because one variant
 * takes the random number as an argument. The variant that draws its own number is checked by
 * prefix, length and difference.
 */
#include <gtest/gtest.h>

#include "base/time.h"
#include "model/log/log.h"
#include "model/log/post.h"

namespace taldex::log {
namespace {

base::Time Parse(const char* text) {
  auto time = base::ParseRFC3339(text);
  EXPECT_TRUE(time.has_value()) << text;
  // A text that does not parse is recorded as a failure, and the default time lets the remaining
  // cases run.
  return time.value_or(base::Time{});
}

TEST(MakeLogID, FormatsUTCDateMillisecondsAndChannelWithoutFirstCharacter) {
  struct Case {
    const char* date;
    const char* channel;
    const char* id;
  };
  const Case cases[] = {
      {"2018-03-04T20:05:12.345Z", "#tavern", "2018-03-04_200512345_tavern"},
      {"2018-03-04T20:05:12Z", "#tavern", "2018-03-04_200512000_tavern"},
      {"2018-03-04T22:05:12+02:00", "#tavern", "2018-03-04_200512000_tavern"},
      {"2018-03-04T01:30:00.001+05:00", "#lobby", "2018-03-03_203000001_lobby"},
      {"2018-03-04T20:05:12.345999999Z", "xyz", "2018-03-04_200512345_yz"},  // cut, not rounded
      {"2018-03-04T20:05:12.007Z", "#", "2018-03-04_200512007_"},
      {"2018-03-04T20:05:12Z", "\xc3\x84rger", "2018-03-04_200512000_rger"},  // a two-byte first letter
  };
  for (const Case& c : cases) EXPECT_EQ(MakeLogID(Parse(c.date), c.channel), c.id) << c.date << " " << c.channel;
}

TEST(MakePostID, TimeInNanosecondsAndRandomNumberInBase36) {
  struct Case {
    const char* time;
    uint32_t random;
    const char* id;
  };
  // Neither part is padded: a random number of 0 adds one digit and 0xffffffff adds seven. One
  // second before 1970 is -1000000000 nanoseconds, which gives -gjdgxs with its minus sign, and 35
  // adds the z.
  const Case cases[] = {
      {"2018-03-04T20:05:12Z", 0x04030201, "Pbjsfrm3l4tmo142lmp"},  // bytes 01 02 03 04, low byte first
      {"2018-03-04T20:05:12Z", 0, "Pbjsfrm3l4tmo0"},
      {"2018-03-04T20:05:12Z", 0xffffffff, "Pbjsfrm3l4tmo1z141z3"},
      {"1969-12-31T23:59:59Z", 35, "P-gjdgxsz"},
      {"1970-01-01T00:00:00Z", 1, "P01"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakePostIDWith(Parse(c.time), c.random), c.id) << c.time;
}

TEST(MakePostID, DrawsTheRandomPartFreshly) {
  const base::Time time = Parse("2018-03-04T20:05:12Z");
  const std::string a = MakePostID(time);
  const std::string b = MakePostID(time);
  for (const std::string& id : {a, b}) {
    ASSERT_TRUE(id.starts_with("Pbjsfrm3l4tmo")) << id;
    // The P and the time take 13 characters, and the random part one to seven more.
    EXPECT_GE(id.size(), 14u);
    EXPECT_LE(id.size(), 20u);
  }
  // Two 32-bit draws agree with probability 2^-32.
  EXPECT_NE(a, b);
}

TEST(MakePostID, TimesFarOutsideTheNanosecondRangeStillGiveAnID) {
  // Only the prefix is checked, since the digits for such a time are not fixed by this test.
  EXPECT_TRUE(MakePostIDWith(base::Time{}, 7).starts_with("P"));
}

}  // namespace
}  // namespace taldex::log
