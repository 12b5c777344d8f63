#include "irclog/zone.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>

#include <cctype>

namespace irclog {
namespace {

// "+02:00", "-0530", "+2" as ICU's custom zone ID "GMT+02:00"; none for other text.
std::optional<std::string> OffsetID(std::string_view name) {
  if (name.size() < 2 || (name[0] != '+' && name[0] != '-')) return std::nullopt;
  for (char c : name.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ':') return std::nullopt;
  }
  return "GMT" + std::string(name);
}

}  // namespace

struct Zone::Rules {
  std::unique_ptr<icu::TimeZone> zone;
};

Zone::Zone(std::string name, std::shared_ptr<const Rules> rules) : name_(std::move(name)), rules_(std::move(rules)) {}

base::Result<Zone> Zone::Named(std::string_view name) {
  const auto unknown = [&] { return base::Fail("unknown time zone \"" + std::string(name) + "\""); };
  std::string id(name);
  if (name == "Z" || name == "z") id = "UTC";
  // Offsets become custom IDs, so "+02:00" is looked up as "GMT+02:00", while name() keeps the
  // text that was passed in.
  if (auto offset = OffsetID(name)) id = *offset;
  if (id.empty()) return unknown();
  auto rules = std::make_shared<Rules>();
  rules->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
  icu::UnicodeString got;
  // For an ID it does not know, ICU returns a placeholder zone rather than null, so the ID has to
  // be compared as well.
  if (!rules->zone || rules->zone->getID(got) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return unknown();
  return Zone(std::string(name), std::move(rules));
}

Zone Zone::Local() {
  auto rules = std::make_shared<Rules>();
  rules->zone.reset(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  rules->zone->getID(id);
  std::string name;
  id.toUTF8String(name);
  return Zone(name, std::move(rules));
}

int32_t Zone::OffsetAt(double millis) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0;
  int32_t dst = 0;
  rules_->zone->getOffset(millis, false, raw, dst, status);
  // ICU gives milliseconds, standard offset and daylight saving apart: 3600000 + 3600000 becomes
  // 7200 seconds.
  const int32_t seconds = U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
  // RFC 3339 offsets hold whole minutes; an instant of a zone whose offset
  // then had seconds (old local mean times) is shown in UTC instead.
  return seconds % 60 == 0 ? seconds : 0;
}

base::Time Zone::Instant(const Date& date, const ClockTime& time) const {
  return InstantWith(date, time, UCAL_WALLTIME_FIRST);
}

base::Time Zone::InstantAfter(const Date& date, const ClockTime& time,
                              const std::optional<base::Time>& previous) const {
  const base::Time first = InstantWith(date, time, UCAL_WALLTIME_FIRST);
  if (!previous || !first.Before(*previous)) return first;
  // Only a repeated time has a second reading; any other stays as it is.
  return InstantWith(date, time, UCAL_WALLTIME_LAST);
}

base::Time Zone::InstantWith(const Date& date, const ClockTime& time, int repeated) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(rules_->zone->clone(), status);
  // Proleptic Gregorian dates throughout, as everywhere else in the system.
  calendar.setGregorianChange(-1e300, status);
  calendar.clear();
  calendar.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);  // the offset before the change
  calendar.setRepeatedWallTimeOption(static_cast<UCalendarWallTimeOption>(repeated));
  calendar.set(date.year, date.month - 1, date.day, time.hour, time.minute, time.second);
  const double millis = calendar.getTime(status);
  base::Time instant = base::FromUnixMillis(static_cast<int64_t>(millis));
  instant.offset = OffsetAt(millis);
  return instant;
}

base::Time Zone::Shown(const base::Time& instant) const {
  base::Time shown = instant;
  shown.offset = OffsetAt(static_cast<double>(base::ToUnixMillis(instant)));
  return shown;
}

}  // namespace irclog
