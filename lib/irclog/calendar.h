// Dating the lines of a log file.
//
// Most formats stamp lines with the time of day only; the date comes from
// lines that state it (irssi's "Day changed", a session's start, WeeChat's
// and HexChat's stamps), from the user, or from the file's name. Between
// statements, a time stamp that goes back by more than an hour starts the
// next day (midnight passed); one that goes back by an hour or less stays on
// the same day, as when the clocks are set back at the end of summer time.
//
//   Calendar calendar({.first_date = std::nullopt, .file_date = FromName(path)});
//   for (const Line& line : lines) if (auto added = calendar.Add(line); !added) ...;
//   auto times = calendar.Finish();  // one entry per line added
#pragma once

#include <optional>
#include <vector>

#include "base/result.h"
#include "irclog/line.h"

namespace irclog {

// How far a time stamp may go back and still be on the same day.
inline constexpr int kClockSetBackSeconds = 60 * 60;

struct CalendarOptions {
  // The date of the first stamped line, as the user gives it. Dates that the
  // lines state then keep their distance from the first one they state.
  std::optional<Date> first_date{};
  // The date of the first stamped line as the file's name states it; used
  // when neither the user nor the lines give one.
  std::optional<Date> file_date{};
};

// Add: a HexChat stamp (month and day) before any date with a year is known.
inline constexpr base::ErrorKind kNoYear{"the time stamp names no year, and no earlier line or option does"};
// Finish: lines with time stamps, but no date from anywhere.
inline constexpr base::ErrorKind kNoDate{"the file states no date"};
// Finish: a date outside the years 1 to 9999.
inline constexpr base::ErrorKind kDateOutOfRange{"a date falls outside the years 1 to 9999"};

struct LocalTime {
  Date date{};
  ClockTime time{};
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

class Calendar {
 public:
  explicit Calendar(CalendarOptions options) : options_(options) {}

  // Takes the next line of the file, in order. Fails (kNoYear) for a line
  // whose date cannot be told; the line is then not added.
  base::Status Add(const Line& line);

  // The date and time of each added line that has a time stamp (none for the
  // others, and for lines that only state a date), in the order added.
  base::Result<std::vector<std::optional<LocalTime>>> Finish() const;

  // The first date the lines stated, if any.
  std::optional<Date> first_stated_date() const;

 private:
  struct Entry {
    bool stamped = false;
    int64_t day = 0;  // days after the first line's day
    ClockTime time{};
  };
  std::optional<Date> CurrentDate() const;
  void State(const Date& date, bool with_time);

  CalendarOptions options_{};
  std::vector<Entry> entries_{};
  int64_t day_ = 0;
  std::optional<int> previous_{};  // seconds of the day of the last stamp, unless a date was stated since
  struct Statement {
    Date date{};
    int64_t day{};
  };
  std::optional<Statement> first_statement_{};
  std::optional<int64_t> first_stamped_day_{};
};

}  // namespace irclog
