// Reading one line of a log file in a given format.
//
// A line that the format cannot hold fails with a short reason ("no time
// stamp at the start", "the message has no text"); the caller adds the line
// number. Lines must be valid UTF-8. A trailing carriage return (files
// written on Windows) is ignored.
#pragma once

#include <string_view>

#include "base/result.h"
#include "irclog/format.h"
#include "irclog/line.h"

namespace irclog {

base::Result<Line> ParseLine(Format format, std::string_view text);

}  // namespace irclog
