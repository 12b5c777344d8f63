/*
 * Converts between calendar dates and day counts from 1970-01-01, checks dates, and maps months,
 * weekdays and line kinds to their short names. DaysSinceEpoch and DateFromDays are inverses built
 * on the same 400-year eras of 146097 days, so date arithmetic can be done on plain integers.
 * Neither checks its input; IsValidDate does that separately.
 */
#include <array>
#include <cctype>
#include <string_view>

#include "irclog/line.h"

namespace irclog {
namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Division in C++ rounds toward zero, but eras before year 0 need rounding down: FloorDiv(-1, 400)
// is -1, which keeps the year within its era in 0 to 399.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because std::tolower is undefined for negative values other than EOF, which
    // a plain char above 0x7F can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// Follows EventName, so giving a kind a name there also makes it an event here.
bool IsEvent(LineKind kind) { return EventName(kind)[0] != '\0'; }

const char* EventName(LineKind kind) {
  switch (kind) {
    case LineKind::kJoin:
      return "join";
    case LineKind::kPart:
      return "part";
    case LineKind::kQuit:
      return "quit";
    case LineKind::kNickChange:
      return "nick";
    case LineKind::kMode:
      return "mode";
    case LineKind::kTopic:
      return "topic";
    case LineKind::kKick:
      return "kick";
    case LineKind::kNotice:
      return "notice";
    default:
      return "";
  }
}

// H. Hinnant's days-from-civil algorithm.
int64_t DaysSinceEpoch(const Date& date) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  int64_t y = date.year - (date.month <= 2);
  const int64_t era = FloorDiv(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const auto m = static_cast<unsigned>(date.month);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(date.day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is
  // 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

Date DateFromDays(int64_t days) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // The corrections take out leap days before dividing. On an era's last day, doe 146096, they
  // leave 145999 and so year 399, where a bare division by 365 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Date date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (date.month <= 2));
  return date;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Returning 0 also makes IsValidDate refuse a bad month, since no day from 1 up fits.
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool IsValidDate(const Date& date) {
  return date.year >= 1 && date.year <= 9999 && date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

int MonthFromAbbreviation(std::string_view name) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (SameLetters(name, kMonths[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

const char* MonthAbbreviation(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : "???"; }

const char* WeekdayAbbreviation(int weekday) { return weekday >= 0 && weekday <= 6 ? kWeekdays[weekday] : "???"; }

int Weekday(const Date& date) {
  const int64_t days = DaysSinceEpoch(date);  // 1970-01-01 was a Thursday
  // The remainder is negative before 1970, hence the added 7: day -1 gives (-1 + 7 + 4) % 7 = 3, a
  // Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

}  // namespace irclog
