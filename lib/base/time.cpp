/*
 * Converts a Time to and from clock readings, Unix counts, civil fields and RFC 3339 text. The
 * seconds field stays in UTC throughout; the offset matters where fields are shown or read, so
 * ToCivil adds it before splitting and ParseRFC3339 subtracts it after assembling. Both directions
 * pass through a day number counted from 1970-01-01, which DaysFromCivil and CivilFromDays
 * translate. Splits into a larger and a smaller unit round down, so instants before 1970 get a
 * non-negative remainder. The functions share no state of their own; the local zone comes from the
 * C library.
 */
#include "base/time.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace base {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Rounds toward negative infinity, where C++ division truncates toward zero: -1 / 1000 is 0, but
// FloorDiv(-1, 1000) is -1, which leaves a remainder of 999. For a positive b the remainder a -
// result * b lies in 0 .. b-1, and the callers rely on that. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The proleptic Gregorian calendar repeats every 400 years, which are
// kDaysPer400Years days. std::chrono's dates reach only the years -32767 to
// 32767, while a stored time in milliseconds may lie hundreds of millions of
// years away: the conversions below let std::chrono work within the 400 years
// from 1970 and add the whole cycles by hand.
constexpr int64_t kDaysPer400Years = 146097;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Year 1 gives cycles = -5 and the year 2001 within the cycle. Day 11323 for 2001-01-01 plus -5
  // * 146097 is -719162, the day number of 0001-01-01.
  const int64_t cycles = FloorDiv(y - 1970, 400);
  const auto in_cycle =
      std::chrono::year(static_cast<int>(y - cycles * 400)) / std::chrono::month(m) / std::chrono::day(d);
  return cycles * kDaysPer400Years + std::chrono::sys_days(in_cycle).time_since_epoch().count();
}

// The date and weekday of c of the day z days after 1970-01-01.
void CivilFromDays(int64_t z, CivilTime& c) {
  const int64_t cycles = FloorDiv(z, kDaysPer400Years);
  // The floor keeps this day in 0 .. 146096, hence the year in 1970 .. 2369, well within what
  // std::chrono can hold.
  const std::chrono::sys_days day_in_cycle{std::chrono::days(z - cycles * kDaysPer400Years)};
  const std::chrono::year_month_day date{day_in_cycle};
  c.year = static_cast<int>(date.year()) + cycles * 400;
  c.month = static_cast<int>(static_cast<unsigned>(date.month()));
  c.day = static_cast<int>(static_cast<unsigned>(date.day()));
  c.weekday = static_cast<int>(std::chrono::weekday(day_in_cycle).c_encoding());  // a cycle is whole weeks
}

// The offset depends on the instant, since daylight saving time changes it over the year. An
// instant the C library cannot break down falls back to offset 0 and is then shown as UTC.
int32_t LocalOffsetAt(int64_t seconds) {
  std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

Error ParseError(std::string_view text, std::string_view reason) {
  return Error(fmt::format("parsing time \"{}\": {}", text, reason));
}

// Reads the text from left to right. A method that fails leaves pos, and out in the case of
// Digits, as they were, so the caller can try another form at the same place.
struct Cursor {
  std::string_view text;
  size_t pos = 0;
  bool Digits(size_t n, int& out) {
    // The whole run must fit before a character is read, so text that ends early fails here
    // instead of being read past its end.
    if (pos + n > text.size()) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
      char c = text[pos + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    pos += n;
    return true;
  }
  bool Char(char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool CharOf(std::string_view set) {
    if (pos < text.size() && set.find(text[pos]) != std::string_view::npos) {
      ++pos;
      return true;
    }
    return false;
  }
};

// Whether the day exists in the month of a year of four digits.
bool DayInMonth(int year, int month, int day) {
  if (day < 1) return false;
  // ok() knows the leap years: 2024-02-29 passes and 2023-02-29 does not. The parser checks the
  // month first, so a wrong month gets its own message.
  return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day)))
      .ok();
}

}  // namespace

Time NowUTC() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  Time t;
  // Rounding down keeps nanos in 0 .. 999'999'999 even for a clock set before 1970.
  t.seconds = FloorDiv(ns, kNanosPerSecond);
  t.nanos = static_cast<int32_t>(ns - t.seconds * kNanosPerSecond);
  t.offset = 0;
  return t;
}

Time Now() { return ToLocal(NowUTC()); }

Time ToUTC(Time t) {
  t.offset = 0;
  return t;
}

Time ToLocal(Time t) {
  t.offset = LocalOffsetAt(t.seconds);
  return t;
}

// As nanos counts forward from seconds, the sum is already a floor: seconds -1 with nanos
// 999'000'000 gives -1000 + 999 = -1.
int64_t ToUnixMillis(const Time& t) { return t.seconds * 1000 + t.nanos / 1'000'000; }

Time FromUnixMillis(int64_t millis) {
  Time t;
  t.seconds = FloorDiv(millis, 1000);
  // -1 ms becomes seconds -1 and nanos 999'000'000. The remainder is at most 999, so the product
  // fits 32 bits.
  t.nanos = static_cast<int32_t>((millis - t.seconds * 1000) * 1'000'000);
  t.offset = 0;
  return t;
}

int64_t ToUnixNanos(const Time& t) { return t.seconds * kNanosPerSecond + t.nanos; }

double SecondsBetween(const Time& a, const Time& b) {
  // The whole seconds are subtracted as integers, so large epoch values do not cost the fraction
  // its precision. The nanos part may be negative: from 1.9 s to 2.1 s is 1 - 0.8 = 0.2.
  return static_cast<double>(b.seconds - a.seconds) + static_cast<double>(b.nanos - a.nanos) / 1e9;
}

Time AddSeconds(Time t, int64_t seconds) {
  t.seconds += seconds;
  return t;
}

CivilTime ToCivil(const Time& t) {
  // Shifting by the offset first makes the split below yield wall-clock fields. With offset 0,
  // seconds -1 gives day -1 and rest 86399, which is 1969-12-31 23:59:59.
  int64_t local = t.seconds + t.offset;
  int64_t days = FloorDiv(local, 86400);
  int64_t rest = local - days * 86400;
  CivilTime c{};
  CivilFromDays(days, c);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

namespace {

// Writes value as exactly width decimal digits, zero-padded, ending at end.
void PutDigits(char* end, int64_t value, int width) {
  // Filling from the right puts the last digit first. The value must not be negative, and digits
  // beyond width are dropped, so callers make sure that it fits.
  for (int i = 0; i < width; ++i) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

std::string FormatRFC3339(const Time& t) {
  CivilTime c = ToCivil(t);
  // These bounds guarantee that each field fits its fixed number of digits. The longest result is
  // 19 characters of date and time, 10 of fraction and 6 of zone, 35 in all, which the buffer
  // holds.
  const bool plain = c.year >= 0 && c.year <= 9999 && t.nanos >= 0 && t.nanos <= 999'999'999 &&
                     t.offset > -100 * 3600 && t.offset < 100 * 3600;
  if (plain) {
    // Every point in time a record holds: written straight into one buffer,
    // since a list of posts formats one per post.
    char text[40];
    char* p = text;
    // p moves past the field first and its new position is passed as the end, so the digits land
    // in the gap just skipped.
    PutDigits(p += 4, c.year, 4);
    *p++ = '-';
    PutDigits(p += 2, c.month, 2);
    *p++ = '-';
    PutDigits(p += 2, c.day, 2);
    *p++ = 'T';
    PutDigits(p += 2, c.hour, 2);
    *p++ = ':';
    PutDigits(p += 2, c.minute, 2);
    *p++ = ':';
    PutDigits(p += 2, c.second, 2);
    if (t.nanos != 0) {
      *p++ = '.';
      int32_t nanos = t.nanos;
      int digits = 9;
      // Ends because nanos is not zero. 50'000'000 shrinks to 5 with two digits left, and the
      // padding writes it as ".05".
      while (nanos % 10 == 0) {
        nanos /= 10;
        --digits;
      }
      PutDigits(p += digits, nanos, digits);
    }
    if (t.offset == 0) {
      *p++ = 'Z';
    } else {
      // The sign is written apart, so the divisions work on a positive number: -5400 gives
      // "-01:30".
      const int32_t off = t.offset < 0 ? -t.offset : t.offset;
      *p++ = t.offset < 0 ? '-' : '+';
      PutDigits(p += 2, off / 3600, 2);
      *p++ = ':';
      PutDigits(p += 2, off / 60 % 60, 2);
    }
    return std::string(text, p);
  }
  // The widths given to fmt are minimums, so a year above 9999 prints with all its digits.
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                                c.minute, c.second);
  if (t.nanos != 0) {
    std::string fraction = fmt::format("{:09}", t.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  if (t.offset == 0) {
    out += 'Z';
  } else {
    int32_t off = t.offset < 0 ? -t.offset : t.offset;
    out += fmt::format("{}{:02}:{:02}", t.offset < 0 ? '-' : '+', off / 3600, off / 60 % 60);
  }
  return out;
}

Result<Time> ParseRFC3339(std::string_view text) {
  Cursor in{text};
  int year, month, day, hour, minute, second;
  // The || chain stops at the first mismatch, and each step that succeeds moves the cursor on, so
  // the order of the calls is the grammar.
  if (!in.Digits(4, year) || !in.Char('-') || !in.Digits(2, month) || !in.Char('-') || !in.Digits(2, day))
    return Fail(ParseError(text, "expected a date of the form YYYY-MM-DD"));
  if (!in.CharOf("Tt")) return Fail(ParseError(text, "expected \"T\" after the date"));
  if (!in.Digits(2, hour) || !in.Char(':') || !in.Digits(2, minute) || !in.Char(':') || !in.Digits(2, second))
    return Fail(ParseError(text, "expected a time of the form hh:mm:ss"));
  // Ranges are checked once the shape is known to be right. Digits cannot yield a negative number,
  // so the hour, minute and second need just an upper bound.
  if (month < 1 || month > 12) return Fail(ParseError(text, "month out of range"));
  if (!DayInMonth(year, month, day)) return Fail(ParseError(text, "day out of range"));
  if (hour > 23) return Fail(ParseError(text, "hour out of range"));
  if (minute > 59) return Fail(ParseError(text, "minute out of range"));
  // A leap second written as :60 is refused as well.
  if (second > 59) return Fail(ParseError(text, "second out of range"));

  int32_t nanos = 0;
  if (in.Char('.')) {
    size_t digits = 0;
    while (in.pos < text.size() && text[in.pos] >= '0' && text[in.pos] <= '9') {
      // Refusing the tenth digit before it is added keeps nanos at or below 999'999'999, within 32
      // bits.
      if (++digits > 9) return Fail(ParseError(text, "more than nine fractional digits"));
      nanos = nanos * 10 + (text[in.pos] - '0');
      ++in.pos;
    }
    if (digits == 0) return Fail(ParseError(text, "expected digits after the decimal point"));
    // Scales the fraction to nanoseconds: ".5" reads as 5 and is multiplied by ten eight times,
    // giving 500'000'000.
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }

  int32_t offset = 0;
  if (in.CharOf("Zz")) {
    offset = 0;
  } else if (in.pos < text.size() && (text[in.pos] == '+' || text[in.pos] == '-')) {
    bool negative = text[in.pos] == '-';
    ++in.pos;
    int oh, om;
    if (!in.Digits(2, oh) || !in.Char(':') || !in.Digits(2, om) || oh > 23 || om > 59)
      return Fail(ParseError(text, "expected a zone offset of the form +hh:mm"));
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    offset = (oh * 3600 + om * 60) * (negative ? -1 : 1);
  } else {
    return Fail(ParseError(text, "missing zone (\"Z\" or an offset such as +02:00)"));
  }
  if (in.pos != text.size()) return Fail(ParseError(text, "extra text after the zone"));

  Time t;
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The fields read are local to the offset, so it is subtracted to reach UTC: 12:34:56+02:00 is
  // 10:34:56Z.
  t.seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  t.nanos = nanos;
  t.offset = offset;
  return t;
}

}  // namespace base
