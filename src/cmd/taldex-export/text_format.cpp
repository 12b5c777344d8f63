/*
 * Builds the plain-text form of a log in one string. FormatText moves each time into the requested
 * zone, writes a day line when the date differs from the previous post's, and leaves the post's
 * own line to PostText, which picks a layout by kind. Nick, text and unknown kinds go through
 * OneLine first.
 */
#include <fmt/format.h>

#include <array>
#include <string_view>

#include "cmd/taldex-export/formats.h"
#include "irclog/line.h"

namespace taldex::exporter {
namespace {

// "notice" is absent because PostText handles it before searching this table.
constexpr std::array<std::string_view, 7> kEventKinds = {"join", "part", "quit", "nick", "mode", "topic", "kick"};

// Control characters (a line feed in a hand-made post, say) as \xNN, so that
// every post stays one line and no text can steer a terminal.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The test uses the unsigned byte, since a signed char from 0x80 up would be negative and
    // count as a control character, breaking UTF-8 text.
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

irclog::Date DateOf(const base::CivilTime& civil) {
  return {static_cast<int>(civil.year), civil.month, civil.day};
}

std::string DayText(const base::CivilTime& civil) {
  return fmt::format("{} {} {:02} {:04}", irclog::WeekdayAbbreviation(civil.weekday),
                     irclog::MonthAbbreviation(civil.month), civil.day, civil.year);
}

std::string PostText(const ExportedPost& post, const base::CivilTime& civil) {
  const std::string time = fmt::format("{:02}:{:02}", civil.hour, civil.minute);
  const std::string nick = OneLine(post.nick);
  const std::string text = OneLine(post.text);
  if (post.kind == "text") return fmt::format("{} <{}> {}", time, nick, text);
  if (post.kind == "action") return fmt::format("{}  * {} {}", time, nick, text);
  if (post.kind == "notice") return fmt::format("{} -{}- {}", time, nick, text);
  for (std::string_view event : kEventKinds) {
    if (post.kind == event) return fmt::format("{} -!- {} {}", time, nick, text);
  }
  // Any other kind is shown by name, cleaned like the rest because it too comes from the server.
  return fmt::format("{} -!- [{}] {}: {}", time, OneLine(post.kind), nick, text);
}

}  // namespace

std::string FormatText(const ExportedLog& log, const irclog::Zone& zone) {
  const base::CivilTime opened = base::ToCivil(zone.Shown(log.date));
  std::string out = fmt::format("--- Log opened {} {} {:02} {:02}:{:02}:{:02} {:04}\n",
                                irclog::WeekdayAbbreviation(opened.weekday), irclog::MonthAbbreviation(opened.month),
                                opened.day, opened.hour, opened.minute, opened.second, opened.year);
  // The opening line already gives this date, so a day line follows only once a post falls on
  // another one.
  irclog::Date day = DateOf(opened);
  for (const ExportedPost& post : log.posts) {
    const base::CivilTime civil = base::ToCivil(zone.Shown(post.time));
    // Tests for a different date, not a later one, so a post that goes back a day also gets a day
    // line.
    if (DateOf(civil) != day) {
      day = DateOf(civil);
      out += "--- Day changed " + DayText(civil) + "\n";
    }
    out += PostText(post, civil);
    out += '\n';
  }
  return out;
}

}  // namespace taldex::exporter
