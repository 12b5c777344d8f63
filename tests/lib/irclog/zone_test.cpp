// Wall-clock times of a zone to instants: named zones with summer time, the
// hour the clocks skip, fixed offsets, and names no zone has.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "irclog/zone.h"

namespace irclog {
namespace {

TEST(Zone, WallClockTimesBecomeInstantsWithTheirOffset) {
  struct Case {
    const char* zone;
    Date date;
    ClockTime time;
    const char* want;  // RFC 3339 with the zone's offset
    const char* utc;
  };
  const Case cases[] = {
      {"Europe/Berlin", {2018, 3, 4}, {23, 40, 30}, "2018-03-04T23:40:30+01:00", "2018-03-04T22:40:30Z"},
      {"Europe/Berlin", {2018, 7, 1}, {12, 0, 0}, "2018-07-01T12:00:00+02:00", "2018-07-01T10:00:00Z"},
      // 02:30 does not exist on that day: read with the offset before the change.
      {"Europe/Berlin", {2018, 3, 25}, {2, 30, 0}, "2018-03-25T03:30:00+02:00", "2018-03-25T01:30:00Z"},
      {"America/New_York", {2018, 3, 4}, {23, 40, 30}, "2018-03-04T23:40:30-05:00", "2018-03-05T04:40:30Z"},
      {"UTC", {2018, 3, 4}, {23, 40, 30}, "2018-03-04T23:40:30Z", "2018-03-04T23:40:30Z"},
      {"Z", {2018, 3, 4}, {0, 0, 0}, "2018-03-04T00:00:00Z", "2018-03-04T00:00:00Z"},
      {"+05:30", {2018, 3, 4}, {12, 0, 0}, "2018-03-04T12:00:00+05:30", "2018-03-04T06:30:00Z"},
      {"-0800", {2018, 3, 4}, {20, 0, 0}, "2018-03-04T20:00:00-08:00", "2018-03-05T04:00:00Z"},
      // Liberia kept -0:44:30 until 1972: an offset RFC 3339 cannot write, so UTC.
      {"Africa/Monrovia", {1960, 1, 1}, {12, 0, 0}, "1960-01-01T12:44:30Z", "1960-01-01T12:44:30Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.want);
    auto zone = Zone::Named(c.zone);
    ASSERT_TRUE(zone) << zone.error().message();
    EXPECT_EQ(zone->name(), c.zone);
    const base::Time instant = zone->Instant(c.date, c.time);
    EXPECT_EQ(base::FormatRFC3339(instant), c.want);
    EXPECT_EQ(base::FormatRFC3339(base::ToUTC(instant)), c.utc);
    EXPECT_EQ(zone->Shown(base::ToUTC(instant)), instant) << "Shown gives the zone's offset back";
  }
}

// A log's lines read one after the other across both changes of the year: the
// hour the clocks repeat keeps the earlier offset until the time goes back.
TEST(Zone, LinesAcrossAChangeOfTheClocksKeepTheirOrder) {
  struct Case {
    const char* name;
    const char* zone;
    Date date;
    std::vector<ClockTime> times;
    std::vector<const char*> want;
  };
  const Case cases[] = {
      {"autumn: the repeated hour twice",
       "Europe/Berlin",
       {2025, 10, 26},
       {{1, 50, 0}, {2, 10, 0}, {2, 50, 0}, {2, 50, 0}, {2, 5, 0}, {2, 40, 0}, {3, 5, 0}},
       {"2025-10-26T01:50:00+02:00", "2025-10-26T02:10:00+02:00", "2025-10-26T02:50:00+02:00",
        "2025-10-26T02:50:00+02:00", "2025-10-26T02:05:00+01:00", "2025-10-26T02:40:00+01:00",
        "2025-10-26T03:05:00+01:00"}},
      {"autumn: a log that starts in the repeated hour takes the earlier offset",
       "Europe/Berlin",
       {2025, 10, 26},
       {{2, 30, 0}, {3, 0, 0}},
       {"2025-10-26T02:30:00+02:00", "2025-10-26T03:00:00+01:00"}},
      {"autumn elsewhere",
       "America/New_York",
       {2025, 11, 2},
       {{1, 15, 0}, {1, 45, 0}, {1, 10, 0}, {1, 50, 0}},
       {"2025-11-02T01:15:00-04:00", "2025-11-02T01:45:00-04:00", "2025-11-02T01:10:00-05:00",
        "2025-11-02T01:50:00-05:00"}},
      {"spring: the clock jumps from 02:00 to 03:00",
       "Europe/Berlin",
       {2025, 3, 30},
       {{1, 50, 0}, {1, 59, 59}, {3, 0, 0}, {3, 10, 0}},
       {"2025-03-30T01:50:00+01:00", "2025-03-30T01:59:59+01:00", "2025-03-30T03:00:00+02:00",
        "2025-03-30T03:10:00+02:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto zone = Zone::Named(c.zone);
    ASSERT_TRUE(zone);
    std::optional<base::Time> previous;
    std::vector<std::string> shown;
    for (const ClockTime& time : c.times) {
      const base::Time instant = zone->InstantAfter(c.date, time, previous);
      if (previous) {
        EXPECT_FALSE(instant.Before(*previous)) << base::FormatRFC3339(instant);
      }
      shown.push_back(base::FormatRFC3339(instant));
      previous = instant;
    }
    EXPECT_EQ(shown, std::vector<std::string>(c.want.begin(), c.want.end()));
  }
}

TEST(Zone, ARepeatedTimeAloneTakesTheEarlierOffset) {
  auto zone = Zone::Named("Europe/Berlin");
  ASSERT_TRUE(zone);
  EXPECT_EQ(base::FormatRFC3339(zone->Instant({2025, 10, 26}, {2, 30, 0})), "2025-10-26T02:30:00+02:00");
}

TEST(Zone, RefusesNamesOfNoZone) {
  for (const char* name : {"Mars/Olympus_Mons", "", "+99:00", "Europe/", "+", "EST5EDT,M3"}) {
    SCOPED_TRACE(name);
    auto zone = Zone::Named(name);
    ASSERT_FALSE(zone);
    EXPECT_EQ(zone.error().message(), "unknown time zone \"" + std::string(name) + "\"");
  }
}

TEST(Zone, LocalIsTheMachinesZone) {
  const Zone local = Zone::Local();
  EXPECT_FALSE(local.name().empty());
  // The offset the C library gives for the same instant.
  const base::Time instant = local.Instant({2018, 3, 4}, {12, 0, 0});
  EXPECT_EQ(instant.offset, base::ToLocal(instant).offset);
}

}  // namespace
}  // namespace irclog
