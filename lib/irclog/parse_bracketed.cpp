// The formats that put the time stamp in brackets: "[HH:MM] " or
// "[HH:MM:SS] " and then
//   mIRC   <@Alice> text, * Alice waves, * Alice (~a@host) has joined #x,
//          * Joins: Alice (~a@host), -Alice- notice; and, without a stamp,
//          "Session Start: Sun Mar 04 20:05:12 2018", "Session Ident: #tavern",
//          "Session Time: ..." (a day change), "Session Close: ..."
//   ZNC    always with seconds: <Alice> text, * Alice waves,
//          *** Joins: Alice (~a@host), *** Alice is now known as Alicia, -Alice- notice
//   plain  <Alice> text and * Alice waves only
// In mIRC, events and notes share the action's "*"; ZNC marks them "***".
#include "irclog/parsers.h"
#include "irclog/sentences.h"
#include "irclog/text.h"

namespace irclog::detail {
namespace {

enum class Dialect { kMirc, kZnc, kPlain };

base::Result<Line> SessionLine(std::string_view text) {
  const auto stated = [](std::string_view rest) -> base::Result<Line> {
    auto when = ParseCTime(rest);
    if (!when) return base::Fail("the session line names no date and time");
    Line line;
    line.kind = LineKind::kDate;
    line.date = when->date;
    line.time = when->time;
    return line;
  };
  if (text.starts_with("Session Start: ")) return stated(text.substr(15));
  if (text.starts_with("Session Time: ")) return stated(text.substr(14));
  if (text.starts_with("Session Ident: ")) {
    const std::string_view channel = Trim(text.substr(15));
    Line line;
    if (channel.starts_with('#') || channel.starts_with('&')) {
      line.kind = LineKind::kChannel;
      line.channel = channel;
      return line;
    }
    return StatusLine();  // a private conversation's log names the other nick
  }
  if (text.starts_with("Session Close: ")) return StatusLine();
  return base::Fail("an unknown session line");
}

base::Result<Line> Body(Dialect dialect, std::string_view body) {
  if (body.starts_with('<')) return SpokenLine(body);
  if (body.starts_with("*** ")) {
    if (dialect == Dialect::kPlain) return base::Fail("not a spoken line or an action");
    auto event = ReadEventSentence(body.substr(4));
    return event ? *event : StatusLine();
  }
  if (body.starts_with("* ")) {
    const std::string_view sentence = body.substr(2);
    if (dialect == Dialect::kMirc) {
      if (auto event = ReadStarSentence(StarClient::kMirc, sentence)) return *event;
    }
    return ActionLine(sentence);
  }
  if (body.starts_with('-') && dialect != Dialect::kPlain) return NoticeLine(body);
  return base::Fail(dialect == Dialect::kPlain ? "not a spoken line or an action" : "an unknown kind of line");
}

base::Result<Line> ParseBracketed(Dialect dialect, std::string_view text) {
  if (dialect == Dialect::kMirc && text.starts_with("Session ")) return SessionLine(text);
  const size_t close = text.find("] ");
  if (!text.starts_with('[') || close == std::string_view::npos) return base::Fail("no time stamp \"[HH:MM]\" at the start");
  const std::string_view stamp = text.substr(1, close - 1);
  const auto time = dialect == Dialect::kZnc ? ParseClockWithSeconds(stamp) : ParseClock(stamp);
  if (!time) {
    return base::Fail(dialect == Dialect::kZnc ? "no time stamp \"[HH:MM:SS]\" at the start"
                                               : "no time stamp \"[HH:MM]\" at the start");
  }
  auto line = Body(dialect, text.substr(close + 2));
  if (line) line->time = time;
  return line;
}

}  // namespace

base::Result<Line> ParseMirc(std::string_view text) { return ParseBracketed(Dialect::kMirc, text); }
base::Result<Line> ParseZnc(std::string_view text) { return ParseBracketed(Dialect::kZnc, text); }
base::Result<Line> ParsePlain(std::string_view text) { return ParseBracketed(Dialect::kPlain, text); }

}  // namespace irclog::detail
