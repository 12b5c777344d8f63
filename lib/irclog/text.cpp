/*
 * Turns raw pieces of a log line into checked values: digits into clock times and dates, bytes
 * into plain text and nicks. The parsers take the whole text or return none, so a caller can try
 * one format after another. Dates and times rest on Number for exact digit counts, and the ctime
 * forms are split into words first and then reuse the same pieces. Nothing here keeps state
 * between calls.
 */
#include "irclog/text.h"

#include <cctype>
#include <vector>

namespace irclog {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The size must match exactly, so with two digits both "7" and "+7" are refused. Callers ask for
// four digits at most, which keeps value far from overflowing an int.
std::optional<int> Number(std::string_view text, size_t digits) {
  if (text.size() != digits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Skips up to `most` characters of `set` from text[i].
size_t SkipSome(std::string_view text, size_t i, size_t most, bool (*accept)(char)) {
  for (size_t n = 0; n < most && i < text.size() && accept(text[i]); ++n) ++i;
  return i;
}

}  // namespace

bool IsValidUTF8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t point = 0;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2 and need
    // no check of the decoded point below.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      point = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0 and is refused as overlong, ED A0 80 to D800, a surrogate; F4 90 80 80
    // gives 110000, just past the last code point.
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string StripFormatting(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '\x02':
      case '\x0f':
      case '\x11':
      case '\x16':
      case '\x1d':
      case '\x1e':
      case '\x1f':
        ++i;
        break;
      case '\x03': {  // ^C[fg[,bg]]: one or two digits each
        ++i;
        // At most two digits belong to the colour, so a message that starts with a number
        // survives: ^C0412 drops 04 and leaves 12.
        const size_t fg = SkipSome(text, i, 2, IsDigit);
        // The comma goes only when a foreground came before it and a digit follows; otherwise it
        // is text, so ^C4,hi leaves ",hi".
        if (fg > i && fg + 1 < text.size() && text[fg] == ',' && IsDigit(text[fg + 1])) {
          i = SkipSome(text, fg + 1, 2, IsDigit);
        } else {
          i = fg;
        }
        break;
      }
      case '\x04': {  // ^D[RRGGBB[,RRGGBB]]
        ++i;
        const size_t fg = SkipSome(text, i, 6, IsHex);
        // Unlike ^C, a short run does not count: with fewer than six hex digits just the control
        // byte goes, so ^Dface leaves "face". The second colour is taken whole or left in the text
        // with its comma.
        if (fg == i + 6 && fg + 7 <= text.size() && text[fg] == ',' && SkipSome(text, fg + 1, 6, IsHex) == fg + 7) {
          i = fg + 7;
        } else if (fg == i + 6) {
          i = fg;
        }
        break;
      }
      default:
        out += c;
        ++i;
    }
  }
  return out;
}

std::optional<std::string> CleanNick(std::string_view raw) {
  // Codes go first, since one may stand before or between the prefixes and would stop the loop
  // below short of the nick.
  std::string nick = StripFormatting(raw);
  size_t start = 0;
  while (start < nick.size() && std::string_view("@+%~& ").find(nick[start]) != std::string_view::npos) ++start;
  nick.erase(0, start);
  if (!StartsLikeNick(nick)) return std::nullopt;
  // Blanks before the nick are gone by now, but one inside or after it fails here: "Alice " gives
  // none. Bytes of multi-byte characters lie above 0x7f and pass.
  for (char c : nick) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  return nick;
}

bool StartsLikeNick(std::string_view text) {
  if (text.empty()) return false;
  const auto first = static_cast<unsigned char>(text.front());
  return first >= 0x80 || std::isalnum(first) != 0 || std::string_view("[]\\`_^{|}").find(text.front()) != std::string_view::npos;
}

std::optional<ClockTime> ParseClock(std::string_view text) {
  // The two clock readers call each other: eight characters go to ParseClockWithSeconds, which
  // hands the first five back here, so the exchange ends after one round.
  if (text.size() == 8) return ParseClockWithSeconds(text);
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  const auto hour = Number(text.substr(0, 2), 2);
  const auto minute = Number(text.substr(3, 2), 2);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return ClockTime{*hour, *minute, 0};
}

std::optional<ClockTime> ParseClockWithSeconds(std::string_view text) {
  if (text.size() != 8 || text[5] != ':') return std::nullopt;
  auto clock = ParseClock(text.substr(0, 5));
  const auto second = Number(text.substr(6, 2), 2);
  if (!clock || !second || *second > 59) return std::nullopt;
  clock->second = *second;
  return clock;
}

std::optional<Date> ParseISODate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = Number(text.substr(0, 4), 4);
  const auto month = Number(text.substr(5, 2), 2);
  const auto day = Number(text.substr(8, 2), 2);
  if (!year || !month || !day) return std::nullopt;
  const Date date{*year, *month, *day};
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

std::optional<Date> ParseCompactDate(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  const auto year = Number(text.substr(0, 4), 4);
  const auto month = Number(text.substr(4, 2), 2);
  const auto day = Number(text.substr(6, 2), 2);
  if (!year || !month || !day) return std::nullopt;
  const Date date{*year, *month, *day};
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

namespace {

// "Mar", "04" or " 4", "2018" into a date.
std::optional<Date> MonthDayYear(std::string_view month, std::string_view day, std::string_view year) {
  const int m = MonthFromAbbreviation(month);
  // Words has already dropped the blank that pads a day below ten, so such a day arrives as one
  // character.
  const auto d = day.size() == 1 ? Number(day, 1) : Number(day, 2);
  const auto y = Number(year, 4);
  if (m == 0 || !d || !y) return std::nullopt;
  const Date date{*y, m, *d};
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

bool IsWeekday(std::string_view word) {
  for (int i = 0; i < 7; ++i) {
    const std::string_view name = WeekdayAbbreviation(i);
    bool same = word.size() == name.size();
    for (size_t k = 0; same && k < word.size(); ++k) {
      same = std::tolower(static_cast<unsigned char>(word[k])) == std::tolower(static_cast<unsigned char>(name[k]));
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

std::optional<DateAndTime> ParseCTime(std::string_view text) {
  const std::vector<std::string_view> words = Words(text);
  // The order is weekday, month, day, time, year: the year comes last, after the time, hence the
  // indexes below.
  if (words.size() != 5 || !IsWeekday(words[0])) return std::nullopt;
  auto date = MonthDayYear(words[1], words[2], words[4]);
  auto time = ParseClockWithSeconds(words[3]);
  if (!date || !time) return std::nullopt;
  return DateAndTime{*date, time};
}

std::optional<Date> ParseCDate(std::string_view text) {
  const std::vector<std::string_view> words = Words(text);
  if (words.size() != 4 || !IsWeekday(words[0])) return std::nullopt;
  return MonthDayYear(words[1], words[2], words[3]);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // The result is a view into the caller's characters and must not outlive them.
  return text;
}

}  // namespace irclog
