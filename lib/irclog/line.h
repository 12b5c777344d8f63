// One line of an IRC client's log file, as the format parsers read it.
//
// A parser knows one file format and nothing of the lines around the one it
// reads: dates, day changes and the time zone are the calendar's business
// (calendar.h). Nicks come without their channel-mode prefix; texts come
// without IRC formatting codes (colours, bold and the like).
#pragma once

#include <compare>
#include <optional>
#include <string>

namespace irclog {

// A time of day as a log line shows it; second is 0 when the line shows none.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int SecondsOfDay() const { return (hour * 60 + minute) * 60 + second; }
  friend auto operator<=>(const ClockTime&, const ClockTime&) = default;
};

// A day of the proleptic Gregorian calendar.
struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend auto operator<=>(const Date&, const Date&) = default;
};

// A month and a day, as HexChat's time stamps show them, without a year.
struct MonthDay {
  int month = 1;
  int day = 1;
  friend bool operator==(const MonthDay&, const MonthDay&) = default;
};

enum class LineKind {
  kBlank,    // nothing but white space
  kStatus,   // the client's own lines: log opened or closed, nick lists, notes; never a post
  kDate,     // states the date (and maybe the time): a day change, a session's start
  kChannel,  // states the channel (mIRC's "Session Ident")
  kMessage,  // nick said text
  kAction,   // nick did text (/me)
  // Channel events; text is the rest of the sentence after the nick, e.g.
  // "has joined #tavern" or "is now known as Alicia". Host masks are dropped.
  kJoin,
  kPart,
  kQuit,
  kNickChange,
  kMode,
  kTopic,
  kKick,
  kNotice,  // nick sent text as a notice
};

struct Line {
  LineKind kind = LineKind::kBlank;
  std::optional<ClockTime> time{};       // the line's time stamp, or the time a kDate line states
  std::optional<Date> date{};          // a whole date the line states (kDate, WeeChat's stamps)
  std::optional<MonthDay> month_day{}; // a date without a year (HexChat's stamps)
  std::string nick{};                    // who spoke, acted or caused the event
  std::string text{};                    // what was said or done, or the event's sentence
  std::string channel{};                 // kChannel: the channel's name
  friend bool operator==(const Line&, const Line&) = default;
};

// Whether lines of this kind are channel events (joins to notices).
bool IsEvent(LineKind kind);
// The event's name as a post kind: "join", "part", "quit", "nick", "mode",
// "topic", "kick", "notice"; empty for other kinds.
const char* EventName(LineKind kind);

// Days since 1970-01-01.
int64_t DaysSinceEpoch(const Date& date);
Date DateFromDays(int64_t days);
// Days in the month (28 to 31); 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
bool IsValidDate(const Date& date);
// 1 for "Jan" .. 12 for "Dec" (English abbreviations, any letter case); 0 otherwise.
int MonthFromAbbreviation(std::string_view name);
// "Jan" .. "Dec"; "Sun" .. "Sat" for 0 (Sunday) .. 6.
const char* MonthAbbreviation(int month);
const char* WeekdayAbbreviation(int weekday);
int Weekday(const Date& date);

}  // namespace irclog
