// Dating lines: statements of dates, midnight passing between stamps, clocks
// set back, HexChat's stamps without a year, and the user's and the file
// name's dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irclog/calendar.h"

namespace irclog {
namespace {

// Feeds hand-built lines to a Calendar one at a time through Add, then asks Finish for the local
// times of them all and compares these with expected strings. The times come at the end because a
// statement further down can date the lines above it. The calendar carries the day from line to
// line, so the order of the calls is part of what is tested. Some input is refused by Add already,
// and some failures show only in Finish. The small builders fill in just the parts that one kind
// of log line states.
Line Stamp(int hour, int minute, int second = 0) {
  return Line{.kind = LineKind::kMessage, .time = ClockTime{hour, minute, second}};
}
// Has no clock time. Stamps before the first such line count back from it: 20:00 ahead of a change
// to March 5 is dated March 4.
Line DayChanged(Date date) { return Line{.kind = LineKind::kDate, .date = date}; }
// States a time as well as a day, and both count: after an opening at 23:59:30 on March 4, a stamp
// of 00:00:10 is already March 5. Stamps ahead of the first opening fall on its own day, not on
// the day before.
Line Opened(Date date, ClockTime time) { return Line{.kind = LineKind::kDate, .time = time, .date = date}; }
Line Dated(Date date, ClockTime time) { return Line{.kind = LineKind::kMessage, .time = time, .date = date}; }
Line HexChat(MonthDay day, ClockTime time) { return Line{.kind = LineKind::kMessage, .time = time, .month_day = day}; }

// "2018-03-05 00:00:30" for each line with a time, "-" for the others.
std::vector<std::string> Shown(const std::vector<std::optional<LocalTime>>& times) {
  std::vector<std::string> out;
  for (const auto& time : times) {
    // A line without a time keeps its place in the list, so that the results still pair up with
    // the lines by position.
    if (!time) {
      out.emplace_back("-");
      continue;
    }
    // A four-digit year makes 19 characters and the closing zero. snprintf cuts off anything
    // longer instead of writing past the array.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time->date.year, time->date.month,
                  time->date.day, time->time.hour, time->time.minute, time->time.second);
    out.emplace_back(text);
  }
  return out;
}

struct Case {
  const char* name;
  CalendarOptions options;
  std::vector<Line> lines;
  // One entry for each of the lines, in the same order. Lines that state a date are expected as
  // "-" even when they hold a time.
  std::vector<std::string> want;
};

TEST(Calendar, DatesEachStampedLine) {
  const Date march4{2018, 3, 4};
  // A stamp earlier than the one before it means a new day only if it goes back by more than 3600
  // seconds: 03:00:00 to 02:00:00 stays on March 4, 03:00:01 to 02:00:00 moves to March 5. A
  // user's date shifts every stated date by the same distance. From 2018-03-04 to 2019-06-01 is
  // 454 days, so the session of 2018-12-31 lands on 2020-03-29. HexChat's missing year is found
  // from the stated dates before that shift.
  const Case cases[] = {
      {"midnight passes between two stamps",
       {.first_date = march4, .file_date = std::nullopt},
       {Stamp(23, 59, 58), Stamp(0, 0, 30), Stamp(0, 2)},
       {"2018-03-04 23:59:58", "2018-03-05 00:00:30", "2018-03-05 00:02:00"}},
      {"a log opened just before midnight",
       {},
       {Opened(march4, {23, 59, 30}), Stamp(0, 0, 10)},
       {"-", "2018-03-05 00:00:10"}},
      {"a day change is not counted twice",
       {},
       {Opened(march4, {23, 39, 51}), Stamp(23, 59), DayChanged({2018, 3, 5}), Stamp(0, 0)},
       {"-", "2018-03-04 23:59:00", "-", "2018-03-05 00:00:00"}},
      {"clocks set back by an hour stay on the day",
       {.first_date = Date{2018, 10, 28}, .file_date = std::nullopt},
       {Stamp(2, 59), Stamp(2, 0), Stamp(2, 30)},
       {"2018-10-28 02:59:00", "2018-10-28 02:00:00", "2018-10-28 02:30:00"}},
      {"exactly an hour back is the same day, a second more the next",
       {.first_date = march4, .file_date = std::nullopt},
       {Stamp(3, 0, 0), Stamp(2, 0, 0), Stamp(3, 0, 1), Stamp(2, 0, 0)},
       {"2018-03-04 03:00:00", "2018-03-04 02:00:00", "2018-03-04 03:00:01", "2018-03-05 02:00:00"}},
      {"going back by more than an hour is the next day",
       {.first_date = march4, .file_date = std::nullopt},
       {Stamp(22, 0), Stamp(20, 59)},
       {"2018-03-04 22:00:00", "2018-03-05 20:59:00"}},
      {"several quiet days: one wrap per step back",
       {.first_date = march4, .file_date = std::nullopt},
       {Stamp(23, 0), Stamp(1, 0), Stamp(0, 30)},
       {"2018-03-04 23:00:00", "2018-03-05 01:00:00", "2018-03-05 00:30:00"}},
      {"a later session of the same file",
       {},
       {Opened(march4, {20, 0}), Stamp(20, 5), Opened({2018, 3, 11}, {19, 0}), Stamp(19, 1)},
       {"-", "2018-03-04 20:05:00", "-", "2018-03-11 19:01:00"}},
      {"WeeChat dates every line",
       {},
       {Dated(march4, {23, 59, 58}), Dated({2018, 3, 5}, {0, 0, 30})},
       {"2018-03-04 23:59:58", "2018-03-05 00:00:30"}},
      {"lines before the first day change are on the day before",
       {},
       {Stamp(20, 0), DayChanged({2018, 3, 5}), Stamp(0, 1)},
       {"2018-03-04 20:00:00", "-", "2018-03-05 00:01:00"}},
      {"lines before the first stated start are on its day",
       {},
       {Stamp(20, 0), Opened({2018, 3, 5}, {20, 10}), Stamp(20, 11)},
       {"2018-03-05 20:00:00", "-", "2018-03-05 20:11:00"}},
      {"HexChat: the year from the log's start",
       {},
       {Opened({2017, 12, 31}, {23, 0}), HexChat({12, 31}, {23, 59}), HexChat({1, 1}, {0, 1})},
       {"-", "2017-12-31 23:59:00", "2018-01-01 00:01:00"}},
      {"HexChat: the year from the user's date",
       {.first_date = march4, .file_date = std::nullopt},
       {HexChat({3, 4}, {23, 0}), HexChat({3, 5}, {0, 1})},
       {"2018-03-04 23:00:00", "2018-03-05 00:01:00"}},
      {"HexChat with the user's date: every session moves by as much",
       {.first_date = Date{2019, 6, 1}, .file_date = std::nullopt},
       {Opened(march4, {23, 0}), HexChat({3, 4}, {23, 10}), HexChat({3, 5}, {0, 5}), Opened({2018, 3, 11}, {19, 0}),
        HexChat({3, 11}, {19, 1}), Opened({2018, 12, 31}, {23, 0}), HexChat({12, 31}, {23, 59}),
        HexChat({1, 1}, {0, 1})},
       {"-", "2019-06-01 23:10:00", "2019-06-02 00:05:00", "-", "2019-06-08 19:01:00", "-", "2020-03-29 23:59:00",
        "2020-03-30 00:01:00"}},
      {"the file's name dates a file without statements",
       {.first_date = std::nullopt, .file_date = march4},
       {Stamp(20, 40), Stamp(21, 0)},
       {"2018-03-04 20:40:00", "2018-03-04 21:00:00"}},
      {"statements win over the file's name",
       {.first_date = std::nullopt, .file_date = Date{2020, 1, 1}},
       {Opened(march4, {20, 0}), Stamp(20, 40)},
       {"-", "2018-03-04 20:40:00"}},
      {"the user's date moves the stated ones by as much",
       {.first_date = Date{2019, 6, 1}, .file_date = std::nullopt},
       {Opened(march4, {23, 0}), Stamp(23, 10), DayChanged({2018, 3, 5}), Stamp(0, 5)},
       {"-", "2019-06-01 23:10:00", "-", "2019-06-02 00:05:00"}},
      {"a year ends without statements",
       {.first_date = Date{2018, 12, 31}, .file_date = std::nullopt},
       {Stamp(23, 59), Stamp(0, 0)},
       {"2018-12-31 23:59:00", "2019-01-01 00:00:00"}},
      {"no stamped line needs no date", {}, {Line{.kind = LineKind::kStatus}}, {"-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh calendar for each case, or the day reached by one would leak into the next.
    Calendar calendar(c.options);
    for (const Line& line : c.lines) ASSERT_TRUE(calendar.Add(line));
    auto times = calendar.Finish();
    // Finish may hold an error, so this has to pass before the times are read below.
    ASSERT_TRUE(times) << times.error().message();
    EXPECT_EQ(Shown(*times), c.want);
  }
}

// Each block provokes one error and pins the call that reports it, since a caller has to check
// both Add and Finish.
TEST(Calendar, FailsWhenNoDateCanBeTold) {
  {
    Calendar calendar({});
    ASSERT_TRUE(calendar.Add(Stamp(20, 0)));
    auto times = calendar.Finish();
    ASSERT_FALSE(times);
    EXPECT_TRUE(times.error().Is(kNoDate));
  }
  {
    Calendar calendar({});
    // Refused at once: neither the options nor an earlier line gives a year for March 4.
    auto added = calendar.Add(HexChat({3, 4}, {20, 0}));
    ASSERT_FALSE(added) << "a month and a day need a year from somewhere";
    EXPECT_TRUE(added.error().Is(kNoYear));
  }
  {
    // 23:00 to 01:00 is 22 hours back, so the second line belongs to the day after 9999-12-31.
    // Both calls of Add still succeed, and the error appears when the dates are worked out.
    Calendar calendar({.first_date = Date{9999, 12, 31}, .file_date = std::nullopt});
    ASSERT_TRUE(calendar.Add(Stamp(23, 0)));
    ASSERT_TRUE(calendar.Add(Stamp(1, 0)));
    auto times = calendar.Finish();
    ASSERT_FALSE(times);
    EXPECT_TRUE(times.error().Is(kDateOutOfRange));
  }
}

TEST(Calendar, RemembersTheFirstStatedDate) {
  Calendar calendar({.first_date = Date{2019, 6, 1}, .file_date = std::nullopt});
  // The user's own date does not count as a stated one, and neither does the stamp added next.
  EXPECT_EQ(calendar.first_stated_date(), std::nullopt);
  ASSERT_TRUE(calendar.Add(Stamp(20, 0)));
  ASSERT_TRUE(calendar.Add(DayChanged({2018, 3, 5})));
  ASSERT_TRUE(calendar.Add(DayChanged({2018, 3, 6})));
  // The second statement does not replace the first. The parentheses keep the macro from splitting
  // the date at its commas.
  EXPECT_EQ(calendar.first_stated_date(), (Date{2018, 3, 5}));
}

}  // namespace
}  // namespace irclog
