// The pieces every parser shares: formatting codes, nicks, UTF-8, stamps.
#include <gtest/gtest.h>

#include "irclog/text.h"

namespace irclog {
namespace {

TEST(StripFormatting, RemovesEveryCodeAndKeepsTheText) {
  // Each row pairs the raw text with what must be left of it. Literals such as "\x02" "bold" are
  // split because a hex escape takes every hex digit after it, so "\x02bold" would swallow the b.
  struct Case {
    std::string text;
    std::string want;
  };
  // A colour code takes at most two digits, so "123" after \x03 leaves "3". A comma belongs to the
  // code only between two colours: "04,12" goes whole, while "04,x" keeps ",x". The hex form after
  // \x04 needs six digits, so "ffzz" loses just the control byte.
  const Case cases[] = {
      {"plain", "plain"},
      {"\x02" "bold\x02 \x1d" "it\x1d \x1funder\x1f \x1estrike\x1e \x11mono\x11 \x16rev\x16 \x0freset", "bold it under strike mono rev reset"},
      {"\x03" "4red\x03", "red"},
      {"\x03" "04,12red on blue", "red on blue"},
      {"\x03" "04,x", ",x"},
      {"\x03" ",12 no colour", ",12 no colour"},
      {"\x03" "123", "3"},
      {"\x04" "ff0000red\x04", "red"},
      {"\x04" "ff0000,00ff00red", "red"},
      {"\x04" "ffzz", "ffzz"},
      {"\x03", ""},
      {"tab\tand ✓", "tab\tand ✓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripFormatting(c.text), c.want);
  }
}

TEST(CleanNick, DropsModePrefixesAndRefusesBlanks) {
  EXPECT_EQ(CleanNick("@Bram"), "Bram");
  EXPECT_EQ(CleanNick("@+Bram"), "Bram") << "multi-prefix";
  EXPECT_EQ(CleanNick("~Bram"), "Bram");
  EXPECT_EQ(CleanNick("&Bram"), "Bram");
  EXPECT_EQ(CleanNick("%Corin"), "Corin");
  EXPECT_EQ(CleanNick(" Alice"), "Alice");
  EXPECT_EQ(CleanNick("\x02" "Bram\x02"), "Bram");
  EXPECT_EQ(CleanNick("[Bram]|away"), "[Bram]|away");
  EXPECT_EQ(CleanNick("Zoë"), "Zoë");
  // A + is a mode sign in front of the name only; at the end it stays.
  EXPECT_EQ(CleanNick("Bram+"), "Bram+") << "only prefixes go";
  EXPECT_EQ(CleanNick(""), std::nullopt);
  EXPECT_EQ(CleanNick("@"), std::nullopt);
  // A space or control byte inside the name refuses the whole nick instead of being cut out.
  EXPECT_EQ(CleanNick("Al ice"), std::nullopt);
  EXPECT_EQ(CleanNick("Al\x01ice"), std::nullopt);
  // Having letters is not enough: "!x" and "#tavern" are refused along with the bare signs.
  for (const char* marker : {"*", "-", "-*-", "***", "=!=", "<->", "--", "!x", "#tavern"}) {
    EXPECT_EQ(CleanNick(marker), std::nullopt) << marker << ": signs are no nicks";
  }
  // The underscore passes even alone, unlike the signs above.
  EXPECT_EQ(CleanNick("_"), "_");
  EXPECT_EQ(CleanNick("^Ren"), "^Ren");
  EXPECT_EQ(CleanNick("`Ren"), "`Ren");
  EXPECT_EQ(CleanNick("{Ren}"), "{Ren}");
  EXPECT_EQ(CleanNick("\\Ren"), "\\Ren");
  EXPECT_EQ(CleanNick("9lives"), "9lives");
}

TEST(IsValidUTF8, RefusesMalformedSequences) {
  EXPECT_TRUE(IsValidUTF8("plain ✓ 😀 Zoë"));
  EXPECT_TRUE(IsValidUTF8(""));
  // 0xE9 opens a three-byte sequence, and the string ends before its continuation bytes.
  EXPECT_FALSE(IsValidUTF8("caf\xe9"));
  // These two bytes carry the bits of 0x2F, a slash, which must be written as one byte.
  EXPECT_FALSE(IsValidUTF8("\xc0\xaf")) << "overlong";
  EXPECT_FALSE(IsValidUTF8("\xe0\x80\xaf")) << "overlong";
  // Decodes to U+D800, the first surrogate.
  EXPECT_FALSE(IsValidUTF8("\xed\xa0\x80")) << "surrogate";
  EXPECT_FALSE(IsValidUTF8("\xf4\x90\x80\x80")) << "beyond U+10FFFF";
  // The first two of the three bytes of ✓.
  EXPECT_FALSE(IsValidUTF8("\xe2\x9c")) << "cut short";
}

TEST(Stamps, ClocksAndDates) {
  EXPECT_EQ(ParseClock("00:00"), (ClockTime{0, 0, 0}));
  EXPECT_EQ(ParseClock("23:59:59"), (ClockTime{23, 59, 59}));
  EXPECT_EQ(ParseClock("24:00"), std::nullopt);
  EXPECT_EQ(ParseClock("12:60"), std::nullopt);
  EXPECT_EQ(ParseClock("12:00:60"), std::nullopt);
  EXPECT_EQ(ParseClock("1:00"), std::nullopt);
  // The whole string has to be the stamp; a trailing space is enough to refuse it.
  EXPECT_EQ(ParseClock("12:00 "), std::nullopt);
  EXPECT_EQ(ParseClockWithSeconds("12:00"), std::nullopt);
  EXPECT_EQ(ParseISODate("2016-02-29"), (Date{2016, 2, 29}));
  EXPECT_EQ(ParseISODate("2018-02-29"), std::nullopt);
  EXPECT_EQ(ParseISODate("2018-13-01"), std::nullopt);
  EXPECT_EQ(ParseCompactDate("20180304"), (Date{2018, 3, 4}));
  // The day is padded with a space here, so two spaces before the 4 must parse.
  auto when = ParseCTime("Sun Mar  4 23:39:50 2018");
  ASSERT_TRUE(when);
  EXPECT_EQ(when->date, (Date{2018, 3, 4}));
  EXPECT_EQ(when->time, (ClockTime{23, 39, 50}));
  EXPECT_EQ(ParseCTime("Sun Mar 04 23:39 2018"), std::nullopt);
  EXPECT_EQ(ParseCTime("Xyz Mar 04 23:39:50 2018"), std::nullopt);
  EXPECT_EQ(ParseCDate("Mon Mar 05 2018"), (Date{2018, 3, 5}));
  // Weekdays count from Sunday as 0.
  EXPECT_EQ(Weekday({2018, 3, 4}), 0);
  // 2000 is a leap year, so the day after 29 February is 1 March; the round trip through the day
  // count must agree.
  EXPECT_EQ(DateFromDays(DaysSinceEpoch({2000, 2, 29}) + 1), (Date{2000, 3, 1}));
}

}  // namespace
}  // namespace irclog
