// Time zones for the wall-clock times of log files, on ICU's zone rules.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/time.h"
#include "irclog/line.h"

namespace irclog {

class Zone {
 public:
  // A zone by its IANA name ("Europe/Berlin"), "UTC" (or "Z"), or a fixed
  // offset from UTC ("+02:00", "-05:30", "+0530"). Fails with
  // `unknown time zone "NAME"`.
  static base::Result<Zone> Named(std::string_view name);
  // The machine's zone (TZ, else the system's setting).
  static Zone Local();

  // The name it was made from (the system's name for Local).
  const std::string& name() const { return name_; }

  // The instant that a wall-clock date and time stand for in this zone, shown
  // with the zone's offset at that instant (in UTC when that offset is not a
  // whole number of minutes, which RFC 3339 cannot write). A time that the zone skips (when
  // clocks go forward) is read as if the change had not happened yet; a time
  // that it repeats (when clocks go back) is read with the earlier offset, as
  // the first time the clock showed it.
  base::Time Instant(const Date& date, const ClockTime& time) const;
  // The same for the next line of a log whose previous line stood for
  // previous: a repeated time that would come before previous with the
  // earlier offset is the second time the clock showed it, so the later
  // offset. The lines of the repeated hour thus keep their order, and each
  // keeps the earlier offset until the clock has gone back.
  base::Time InstantAfter(const Date& date, const ClockTime& time, const std::optional<base::Time>& previous) const;
  // The same instant, shown with this zone's offset at that instant.
  base::Time Shown(const base::Time& instant) const;

 private:
  struct Rules;  // the ICU zone
  Zone(std::string name, std::shared_ptr<const Rules> rules);
  int32_t OffsetAt(double millis) const;
  // repeated: UCAL_WALLTIME_FIRST or UCAL_WALLTIME_LAST, for the hour the clocks repeat.
  base::Time InstantWith(const Date& date, const ClockTime& time, int repeated) const;

  std::string name_;
  std::shared_ptr<const Rules> rules_;
};

}  // namespace irclog
