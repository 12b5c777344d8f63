// The parser of each format, for parse.cpp. Each receives a line that is valid
// UTF-8, without its line end, and not blank.
#pragma once

#include <string_view>

#include "base/result.h"
#include "irclog/line.h"

namespace irclog::detail {

base::Result<Line> ParseIrssi(std::string_view text);
base::Result<Line> ParseWeeChat(std::string_view text);
base::Result<Line> ParseHexChat(std::string_view text);
base::Result<Line> ParseMirc(std::string_view text);
base::Result<Line> ParseZnc(std::string_view text);
base::Result<Line> ParsePlain(std::string_view text);

// "<nick> text": a spoken line, as most clients write it after the time stamp.
base::Result<Line> SpokenLine(std::string_view body);
// "nick text": what an action marker is followed by.
base::Result<Line> ActionLine(std::string_view body);
// "-nick- text", "-nick:#channel- text", "-nick/#channel- text": a notice.
base::Result<Line> NoticeLine(std::string_view body);
// A line of the client's own; never a post.
Line StatusLine();

}  // namespace irclog::detail
