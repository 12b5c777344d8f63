// The change logger: a long-lived task that prints every change to the
// process log as it happens.
//
// It reads the package's timeline from ID 1 upward, so at every start it
// prints again each change still stored, skipping expired IDs silently, and
// then waits at the first ID beyond the newest. Any error other than an
// expired change ends it with the line "Timeline: <error>".
//
// Line: Change: time=[Sat Mar 03 14:07 UTC] model=Post op=add id=P1a2b author=alice
// The time is shown in the server's local zone. Control characters in the
// printed values are escaped (\n, \t, \xNN, and \\ for a backslash), so a
// value cannot break the line or forge another.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "model/change/change.h"
#include "model/change/timeline.h"

namespace taldex::change {

// Where the logger writes its lines (without prefix or line feed).
using LineSink = std::function<void(std::string_view line)>;

// Starts the change logger over the package's timeline on a thread of its
// own, with a context that never ends; returns at once. Start-up calls it
// once, after InitializeTimeline.
void StartLogger();

// The logger's loop over timeline, until ctx ends or another error occurs;
// returns after writing the "Timeline:" line.
void RunLogger(Timeline& timeline, const base::Context& ctx, const LineSink& write);

// The "Change: ..." line of one change.
std::string FormatChangeLine(const Change& change);
// "[Sat Mar 03 14:07 UTC]": weekday, month, two-digit day, hours and minutes,
// and the zone's abbreviation, in the server's local zone.
std::string FormatLogTime(const base::Time& time);
// The value with control characters and backslashes escaped.
std::string EscapeLogValue(std::string_view value);

}  // namespace taldex::change
