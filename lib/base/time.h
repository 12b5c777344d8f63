// Points in time as the system handles them.
//
// A Time is an instant (seconds and nanoseconds since 1970-01-01T00:00:00Z) plus
// the zone offset it is shown in. The zero Time is 0001-01-01T00:00:00Z, which
// lies far outside the range of 64-bit nanoseconds, hence the split fields.
// The database keeps UTC milliseconds; the API prints RFC 3339 with up to nine
// fractional digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

inline constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

struct Time {
  int64_t seconds = kZeroUnixSeconds;  // since the Unix epoch, UTC
  int32_t nanos = 0;                   // 0 .. 999'999'999
  int32_t offset = 0;                  // zone offset east of UTC in seconds; display only

  bool IsZero() const { return seconds == kZeroUnixSeconds && nanos == 0; }
  // Same instant, whatever the zones.
  bool SameInstant(const Time& other) const { return seconds == other.seconds && nanos == other.nanos; }
  bool Before(const Time& other) const {
    return seconds < other.seconds || (seconds == other.seconds && nanos < other.nanos);
  }
  friend bool operator==(const Time&, const Time&) = default;
};

// Now, in the server's local zone, at full precision.
Time Now();
// Now in UTC.
Time NowUTC();
// The same instant shown in UTC.
Time ToUTC(Time t);
// The same instant in the server's local zone (the offset in force at that instant).
Time ToLocal(Time t);

// Whole milliseconds since the epoch, the sub-millisecond part cut off (floor).
// The zero Time gives -62135596800000.
int64_t ToUnixMillis(const Time& t);
// A UTC Time from milliseconds since the epoch.
Time FromUnixMillis(int64_t millis);
// Nanoseconds since the epoch (meaningful between the years 1678 and 2262).
int64_t ToUnixNanos(const Time& t);
// Seconds from a to b, fractional.
double SecondsBetween(const Time& a, const Time& b);
// t moved by a whole number of seconds.
Time AddSeconds(Time t, int64_t seconds);

// RFC 3339 with up to nine fractional digits, trailing zeros dropped, "Z" for
// offset zero, else "+hh:mm" / "-hh:mm". Example: 2018-06-01T12:34:56.5+02:00.
std::string FormatRFC3339(const Time& t);
// RFC 3339: date "T" time, an optional fraction of 1 to 9 digits, and a required
// zone ("Z", "z" or a numeric offset). The offset is kept in the result.
Result<Time> ParseRFC3339(std::string_view text);

// Broken-down civil time in the Time's own offset.
struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};
CivilTime ToCivil(const Time& t);

}  // namespace base
