// HexChat's (and XChat's) log lines: the default time stamp "%b %d %H:%M:%S"
// and a blank, then the text event as the client shows it, whose marker and
// text a tab separates:
//   Mar 04 20:05:12 <@Alice><TAB>text                       spoken
//   Mar 04 20:06:00 *<TAB>Alice waves                       action
//   Mar 04 20:05:00 *<TAB>Alice (~a@host) has joined        events share the action's marker
//   Mar 04 20:05:00 *<TAB>Users on #tavern: @Bram Alice     and so do the client's notes
//   Mar 04 20:05:00 --><TAB>Alice (~a@host) has joined #x   XChat's marker for joins
//   Mar 04 20:07:00 -Alice/#tavern-<TAB>text                notice
// and, without a time stamp,
//   **** BEGIN LOGGING AT Sun Mar  4 20:05:12 2018
//   **** ENDING LOGGING AT Sun Mar  4 23:10:00 2018
#include "irclog/parsers.h"
#include "irclog/sentences.h"
#include "irclog/text.h"

namespace irclog::detail {
namespace {

base::Result<Line> Banner(std::string_view text) {
  if (text.starts_with("**** BEGIN LOGGING AT ")) {
    auto stated = ParseCTime(text.substr(22));
    if (!stated) return base::Fail("\"BEGIN LOGGING AT\" is not followed by a date and time");
    Line line;
    line.kind = LineKind::kDate;
    line.date = stated->date;
    line.time = stated->time;
    return line;
  }
  return StatusLine();  // ENDING LOGGING and other banners
}

struct Stamp {
  MonthDay month_day;
  ClockTime time;
};

// "Mar 04 20:05:12"
std::optional<Stamp> ParseStamp(std::string_view text) {
  if (text.size() != 15 || text[3] != ' ' || text[6] != ' ') return std::nullopt;
  const int month = MonthFromAbbreviation(text.substr(0, 3));
  const char tens = text[4];
  const char ones = text[5];
  const auto time = ParseClockWithSeconds(text.substr(7));
  if (month == 0 || !time || tens < '0' || tens > '3' || ones < '0' || ones > '9') return std::nullopt;
  const int day = (tens - '0') * 10 + (ones - '0');
  if (day < 1 || day > DaysInMonth(2000, month)) return std::nullopt;  // 2000 was a leap year: Feb 29 passes
  return Stamp{{month, day}, *time};
}

base::Result<Line> StarLine(std::string_view sentence) {
  if (auto event = ReadStarSentence(StarClient::kHexChat, sentence)) return *event;
  return ActionLine(sentence);
}

}  // namespace

base::Result<Line> ParseHexChat(std::string_view text) {
  if (text.starts_with("****")) return Banner(text);
  const auto stamp = ParseStamp(text.substr(0, 15));
  if (!stamp || text.size() < 16 || text[15] != ' ') return base::Fail("no time stamp \"Mon DD HH:MM:SS\" at the start");
  const std::string_view body = text.substr(16);
  const size_t tab = body.find('\t');
  const size_t cut = tab != std::string_view::npos ? tab : body.find(' ');
  const std::string_view marker = body.substr(0, cut);
  const std::string_view rest = cut == std::string_view::npos ? std::string_view() : body.substr(cut + 1);

  base::Result<Line> line = base::Fail("not a line of HexChat's log");
  if (marker.starts_with('<') && marker.ends_with('>')) {
    line = SpokenLine(std::string(marker) + " " + std::string(rest));
  } else if (marker == "*") {
    line = StarLine(rest);
  } else if (marker == "-->" || marker == "<--" || marker == "---") {
    auto event = ReadStarSentence(StarClient::kHexChat, rest);
    if (!event) event = ReadEventSentence(rest);
    line = event ? *event : StatusLine();
  } else if (marker.size() > 2 && marker.starts_with('-') && marker.ends_with('-')) {
    line = NoticeLine(std::string(marker) + " " + std::string(rest));
  }
  if (line) {
    line->month_day = stamp->month_day;
    line->time = stamp->time;
  }
  return line;
}

}  // namespace irclog::detail
