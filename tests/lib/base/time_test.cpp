/*
 * Checks the conversions between Time, RFC 3339 text and Unix milliseconds, mostly through tables
 * of cases. A Time holds UTC seconds since 1970, nanoseconds that count forward from that second,
 * and an offset in seconds that shifts only the printed clock. Text keeps all three parts, while
 * milliseconds keep neither the offset nor the finer digits.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <limits>

namespace base {
namespace {

TEST(Time, FormatTable) {
  struct Case {
    Time t;
    const char* text;
  };
  // 1527856496 is 12:34:56 UTC, so an offset of 7200 prints 14:34:56+02:00. Trailing zeros of the
  // fraction are dropped and leading ones kept. Offset hours may need three digits: 100 hours are
  // 4 days and 4 hours, which moves June 1 12:34 to June 5 16:34.
  const Case cases[] = {
      {Time{}, "0001-01-01T00:00:00Z"},
      {Time{0, 0, 0}, "1970-01-01T00:00:00Z"},
      {Time{1527856496, 500000000, 7200}, "2018-06-01T14:34:56.5+02:00"},
      {Time{1527856496, 123456789, 0}, "2018-06-01T12:34:56.123456789Z"},
      {Time{1527856496, 120000000, -5 * 3600 - 30 * 60}, "2018-06-01T07:04:56.12-05:30"},
      {Time{-1, 999000000, 0}, "1969-12-31T23:59:59.999Z"},
      {Time{1527856496, 1, 0}, "2018-06-01T12:34:56.000000001Z"},
      {Time{1527856496, 100000000, 45 * 60}, "2018-06-01T13:19:56.1+00:45"},
      {Time{253402300799, 0, 0}, "9999-12-31T23:59:59Z"},
      {Time{253402300800, 0, 0}, "10000-01-01T00:00:00Z"},
      {Time{1527856496, 0, 100 * 3600}, "2018-06-05T16:34:56+100:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRFC3339(c.t), c.text);
}

TEST(Time, DatesFarBeyondTheFourDigitYears) {
  // A stored time is any 64-bit count of milliseconds; the calendar holds
  // for all of them, past the years -32767 to 32767 of std::chrono's dates.
  struct Case {
    const char* name;
    int64_t millis;
    const char* text;
    int weekday;
  };
  // Weekdays count from 0 for Sunday. A minus sign takes one of the four places of a short year,
  // hence "-001". Negative counts round down to the second: -62167219200001 is second -62167219201
  // plus 999 ms.
  const Case cases[] = {
      {"the last millisecond", std::numeric_limits<int64_t>::max(), "292278994-08-17T07:12:55.807Z", 0},
      {"the first millisecond", std::numeric_limits<int64_t>::min(), "-292275055-05-16T16:47:04.192Z", 0},
      {"the last day of year 32767", 971'890'963'199'999, "32767-12-31T23:59:59.999Z", 0},
      {"the first day of year 32768", 971'890'963'200'000, "32768-01-01T00:00:00Z", 1},
      {"the first day of year -32767", -1'096'193'779'200'000, "-32767-01-01T00:00:00Z", 6},
      {"the millisecond before year 0", -62'167'219'200'001, "-001-12-31T23:59:59.999Z", 5},
      {"a thousand trillion", 1'000'000'000'000'000, "33658-09-27T01:46:40Z", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Time t = FromUnixMillis(c.millis);
    EXPECT_EQ(FormatRFC3339(t), c.text);
    EXPECT_EQ(ToCivil(t).weekday, c.weekday);
  }
}

TEST(Time, ParseKeepsOffsetAndPrecision) {
  struct Case {
    const char* text;
    int64_t seconds;
    int32_t nanos;
    int32_t offset;
    const char* printed;
  };
  // The expected seconds are UTC: 12:00 at +02:00 and 10:00Z are both 1527847200, while 10:00 at
  // -01:00 is 11:00Z, 3600 more. Lower-case t and z are accepted but print as capitals, and .500
  // prints as .5.
  const Case cases[] = {
      {"2018-06-01T12:00:00+02:00", 1527847200, 0, 7200, "2018-06-01T12:00:00+02:00"},
      {"2018-06-01T10:00:00Z", 1527847200, 0, 0, "2018-06-01T10:00:00Z"},
      {"2018-06-01T10:00:00.123456789z", 1527847200, 123456789, 0, "2018-06-01T10:00:00.123456789Z"},
      {"2018-06-01t10:00:00.5-01:00", 1527850800, 500000000, -3600, "2018-06-01T10:00:00.5-01:00"},
      {"2018-06-01T10:00:00.500Z", 1527847200, 500000000, 0, "2018-06-01T10:00:00.5Z"},
      {"0001-01-01T00:00:00Z", kZeroUnixSeconds, 0, 0, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    auto t = ParseRFC3339(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message();
    EXPECT_EQ(t->seconds, c.seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    EXPECT_EQ(t->offset, c.offset) << c.text;
    EXPECT_EQ(FormatRFC3339(*t), c.printed);
  }
}

TEST(Time, ParseRefuses) {
  for (const char* text : {"2018-06-01T12:00:00", "2018-06-01 12:00:00Z", "2018-13-01T12:00:00Z",
                           "2018-02-30T12:00:00Z", "2018-06-01T12:00:00.Z", "2018-06-01T12:00:00.1234567890Z",
                           "2018-06-01T12:00:00+0200", "2018-06-01T12:00:00Zjunk", ""}) {
    auto t = ParseRFC3339(text);
    EXPECT_FALSE(t) << text;
    // EXPECT_FALSE lets the loop go on after a failure, and the error may be read only when
    // parsing did fail.
    if (!t) {
      EXPECT_NE(t.error().message().find("parsing time"), std::string::npos);
    }
  }
}

TEST(Time, MillisTruncateAndZeroRoundTrips) {
  EXPECT_EQ(ToUnixMillis(Time{}), -62135596800000);
  EXPECT_TRUE(FromUnixMillis(-62135596800000).IsZero());
  auto t = *ParseRFC3339("2018-06-01T14:00:00.123456789+02:00");
  EXPECT_EQ(FormatRFC3339(FromUnixMillis(ToUnixMillis(t))), "2018-06-01T12:00:00.123Z");
  // One nanosecond before 1970: -1000 ms + 999 ms = -1, where rounding toward zero would give 0.
  EXPECT_EQ(ToUnixMillis(Time{-1, 999999999, 0}), -1);  // floor, not toward zero
}

}  // namespace
}  // namespace base
