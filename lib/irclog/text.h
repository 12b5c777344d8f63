// Pieces that every format parser reads the same way: time stamps, dates,
// nicks and texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "irclog/line.h"

namespace irclog {

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUTF8(std::string_view text);

// text without IRC formatting codes: bold (^B), colour (^C with up to two
// digits, a comma and up to two more), hex colour (^D with six hex digits,
// maybe a comma and six more), reset (^O), monospace (^Q), reverse (^V),
// italics (^]), strike-through (^^) and underline (^_).
std::string StripFormatting(std::string_view text);

// The nick of a log line without formatting codes and without the channel-mode
// prefixes the client shows before it (@, +, %, ~, &, and the blank that some
// clients put in their place); none when nothing is left, when what is left
// holds white space or control characters, or when it starts with a sign that
// no nick starts with (see StartsLikeNick).
std::optional<std::string> CleanNick(std::string_view raw);

// Whether text starts as a nick can: with a letter, a digit, one of the signs
// that IRC allows in the first place of a nick ([ ] \ ` _ ^ { | }) or a
// character beyond ASCII. The markers of clients ("*", "-", "<->", "***",
// "=!=") start with other signs, so they are never taken for nicks.
bool StartsLikeNick(std::string_view text);

// "HH:MM" or "HH:MM:SS" (hours 00 to 23), the whole text; none otherwise.
std::optional<ClockTime> ParseClock(std::string_view text);
// "HH:MM:SS", the whole text; none otherwise.
std::optional<ClockTime> ParseClockWithSeconds(std::string_view text);
// "YYYY-MM-DD", a valid date, the whole text; none otherwise.
std::optional<Date> ParseISODate(std::string_view text);
// "YYYYMMDD", a valid date, the whole text; none otherwise.
std::optional<Date> ParseCompactDate(std::string_view text);

// A date and time in the C library's ctime form, "Sun Mar 04 20:05:12 2018"
// (the day may be padded with a blank instead of a zero); the weekday is
// taken as written and not checked.
struct DateAndTime {
  Date date;
  std::optional<ClockTime> time;
};
std::optional<DateAndTime> ParseCTime(std::string_view text);
// "Mon Mar 05 2018": the ctime form without the time.
std::optional<Date> ParseCDate(std::string_view text);

// text without blanks and tabs at either end.
std::string_view Trim(std::string_view text);

}  // namespace irclog
