// irssi's default log lines: a time stamp "HH:MM" (or "HH:MM:SS") and a blank,
// then
//   <@Alice> text                          spoken; the mode slot may be a blank
//    * Alice text                          action
//   -!- Alice [~a@host] has joined #x      events and irssi's own notes
//   -Alice:#tavern- text                   notice
//   [Users #tavern], [@Alice] [ Bob ]      the nick list after a join
// and, without a time stamp,
//   --- Log opened Sun Mar 04 20:05:12 2018
//   --- Day changed Mon Mar 05 2018
//   --- Log closed Sun Mar 04 23:10:00 2018
#include "irclog/parsers.h"
#include "irclog/sentences.h"
#include "irclog/text.h"

namespace irclog::detail {
namespace {

base::Result<Line> DashedLine(std::string_view rest) {
  if (rest.starts_with("Log opened ")) {
    auto stated = ParseCTime(rest.substr(11));
    if (!stated) return base::Fail("\"Log opened\" is not followed by a date and time");
    Line line;
    line.kind = LineKind::kDate;
    line.date = stated->date;
    line.time = stated->time;
    return line;
  }
  if (rest.starts_with("Day changed ")) {
    auto date = ParseCDate(rest.substr(12));
    if (!date) return base::Fail("\"Day changed\" is not followed by a date");
    Line line;
    line.kind = LineKind::kDate;
    line.date = date;
    return line;
  }
  if (rest.starts_with("Log closed")) return StatusLine();
  return base::Fail("an unknown \"---\" line");
}

}  // namespace

base::Result<Line> ParseIrssi(std::string_view text) {
  if (text.starts_with("--- ")) return DashedLine(text.substr(4));
  const size_t space = text.find(' ');
  const auto time = ParseClock(text.substr(0, space));
  if (!time || space == std::string_view::npos) return base::Fail("no time stamp at the start");
  std::string_view body = text.substr(space + 1);
  // An action's marker stands one blank further in, where the mode slot of a nick would be.
  if (body.starts_with(" * ")) body.remove_prefix(1);

  base::Result<Line> line = base::Fail("not a line of irssi's log");
  if (body.starts_with("<")) {
    line = SpokenLine(body);
  } else if (body.starts_with("* ")) {
    line = ActionLine(body.substr(2));
  } else if (body.starts_with("-!- ")) {
    auto event = ReadEventSentence(body.substr(4));
    line = event ? *event : StatusLine();
  } else if (body.starts_with("-")) {
    line = NoticeLine(body);
  } else if (body.starts_with("[")) {
    line = StatusLine();
  }
  if (line) line->time = time;
  return line;
}

}  // namespace irclog::detail
