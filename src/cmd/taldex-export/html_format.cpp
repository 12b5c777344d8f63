/*
 * Builds the whole HTML page for a log in one string. FormatHtml writes the head with the style
 * rules, then a header of facts about the log, then one list item per post in the order given,
 * with a day heading wherever the date changes. Each time is first moved into the requested zone
 * and then split into civil fields, so the clock times and the day headings agree. Stored text
 * passes through Escaped once, just before it is placed in the markup; the helpers that receive
 * escaped text must not escape it again.
 */
#include <fmt/format.h>

#include <array>
#include <string_view>

#include "cmd/taldex-export/formats.h"
#include "irclog/line.h"

namespace taldex::exporter {
namespace {

// Indexed by CivilTime's weekday, so Sunday must stay at 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
// Indexed by month minus one: month 1 is January, at index 0.
constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November",
                                                      "December"};
// Kinds that share one layout. The matching entry also becomes a CSS class of the item, so an
// entry must be a valid class name. The text form gives notices a layout of their own; here they
// are listed with the events.
constexpr std::array<std::string_view, 8> kEventKinds = {"join",  "part",  "quit", "nick",
                                                         "mode",  "topic", "kick", "notice"};

// Readable on the light background, and far enough apart to tell nicks apart.
constexpr std::array<std::string_view, kNickColours> kColours = {
    "#b5354a", "#1f6fb2", "#2e7d32", "#8e44ad", "#c0631b", "#00838f",
    "#ad1457", "#5d6d1e", "#3949ab", "#8d6e63", "#d81b60", "#00695c",
};

// Goes into the page as a format argument, not as a format string, so its braces stay single. The
// item's padding and negative indent make wrapped lines hang to the right of the time column; time
// resets the indent because it would otherwise inherit it.
constexpr std::string_view kStyle =
    "body{font:15px/1.5 system-ui,sans-serif;margin:2em auto;max-width:60em;padding:0 1em;color:#1d1d1f;"
    "background:#fdfdfb}"
    "header{border-bottom:1px solid #ddd;margin-bottom:1em}"
    "h1{font-size:1.6em;margin:0 0 .3em}"
    "dl{display:grid;grid-template-columns:max-content 1fr;gap:.1em 1em;margin:0 0 1em}"
    "dt{font-weight:600;color:#555}dd{margin:0}"
    "ol{list-style:none;margin:0;padding:0}"
    "li{margin:.15em 0;padding-left:4em;text-indent:-4em}"
    "time{color:#888;font-variant-numeric:tabular-nums;display:inline-block;width:3.5em;text-indent:0}"
    ".nick{font-weight:600}"
    ".action .body{font-style:italic}"
    ".event,.other{color:#666;font-size:.92em}"
    "li.day{margin:1.2em 0 .4em;padding:0;text-indent:0;color:#555;font-weight:600}";

// Text for HTML: the five special characters as references, control
// characters as \xNN, line feeds as line breaks.
std::string Escaped(std::string_view text) {
  // One pass over the source bytes, so the ampersand of a reference written here is not escaped a
  // second time.
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // Needs its own case, as the default branch would write a line feed as \x0a.
      case '\n':
        out += "<br>";
        break;
      default:
        // Tabs and bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole. An escape
        // byte comes out as \x1b.
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
          out += fmt::format("\\x{:02x}", byte);
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string LongDate(const base::CivilTime& civil) {
  return fmt::format("{}, {} {} {}", kWeekdays[static_cast<size_t>(civil.weekday)],
                     civil.day, kMonths[static_cast<size_t>(civil.month - 1)], civil.year);
}

// The offset is in seconds. The sign is taken off before dividing so that the remainder is not
// negative: -12600 gives 210 minutes, then 3 and 30, shown as UTC-03:30.
std::string Offset(const base::Time& shown) {
  if (shown.offset == 0) return "UTC";
  const int32_t minutes = (shown.offset < 0 ? -shown.offset : shown.offset) / 60;
  return fmt::format("UTC{}{:02}:{:02}", shown.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

// nick is the raw name and only picks the colour; shown is placed as it is, so it must already be
// escaped. Hashing the raw name gives the same colour whether or not brackets surround it.
std::string Nick(std::string_view nick, std::string_view shown) {
  return fmt::format("<span class=\"nick n{}\">{}</span>", NickColour(nick), shown);
}

std::string PostItem(const ExportedPost& post, const base::Time& shown, const base::CivilTime& civil) {
  // The reader sees only hours and minutes; the attribute carries the full time.
  const std::string time = fmt::format("<time datetime=\"{}\">{:02}:{:02}</time>", base::FormatRFC3339(shown),
                                       civil.hour, civil.minute);
  const std::string nick = Escaped(post.nick);
  const std::string text = Escaped(post.text);
  if (post.kind == "text") {
    return fmt::format("<li class=\"text\">{}{} {}</li>\n", time, Nick(post.nick, "&lt;" + nick + "&gt;"), text);
  }
  if (post.kind == "action") {
    return fmt::format("<li class=\"action\">{}<span class=\"body\">* {} {}</span></li>\n", time,
                       Nick(post.nick, nick), text);
  }
  for (std::string_view event : kEventKinds) {
    if (post.kind == event) {
      // The class comes from the table's entry rather than from the post, so no stored text enters
      // an attribute.
      return fmt::format("<li class=\"event {}\">{}{} {}</li>\n", event, time, Nick(post.nick, nick), text);
    }
  }
  // A kind not known here is still printed, with its name in brackets, so no post is dropped.
  return fmt::format("<li class=\"other\">{}[{}] {}: {}</li>\n", time, Escaped(post.kind), Nick(post.nick, nick),
                     text);
}

}  // namespace

std::string FormatHtml(const ExportedLog& log, const irclog::Zone& zone) {
  const base::Time opened_at = zone.Shown(log.date);
  const base::CivilTime opened = base::ToCivil(opened_at);
  const std::string when =
      fmt::format("{}, {:02}:{:02} ({})", LongDate(opened), opened.hour, opened.minute, Offset(opened_at));
  // Already escaped, for use in both the title and the h1. A log without a title is headed by its
  // channel and date.
  const std::string heading = log.title.empty() ? Escaped(log.channel) + ", " + LongDate(opened) : Escaped(log.title);

  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += fmt::format("<title>{}</title>\n<style>{}", heading, kStyle);
  // Doubled braces are fmt's way to write single ones: the first rule comes out as
  // .n0{color:#b5354a}. The class numbers match what NickColour returns.
  for (size_t i = 0; i < kColours.size(); ++i) out += fmt::format(".n{}{{color:{}}}", i, kColours[i]);
  out += "</style>\n</head>\n<body>\n<header>\n";
  out += fmt::format("<h1>{}</h1>\n<dl>\n", heading);
  out += fmt::format("<dt>Channel</dt><dd>{}</dd>\n", Escaped(log.channel));
  out += fmt::format("<dt>Date</dt><dd>{}</dd>\n", when);
  if (!log.event.empty()) out += fmt::format("<dt>Event</dt><dd>{}</dd>\n", Escaped(log.event));
  std::string characters;
  for (const ExportedCharacter& character : log.characters) {
    characters += (characters.empty() ? "" : ", ") + Escaped(character.name);
  }
  out += fmt::format("<dt>Characters</dt><dd>{}</dd>\n", characters.empty() ? "none known" : characters);
  out += fmt::format("<dt>Log</dt><dd>{} ({}){}</dd>\n</dl>\n", Escaped(log.short_id), Escaped(log.id),
                     log.open ? ", still open" : "");
  if (!log.description.empty()) out += fmt::format("<p>{}</p>\n", Escaped(log.description));
  out += "</header>\n<ol>\n";

  // Starting from the opening date means posts of that day get no heading. For a log opened at
  // 23:50 with posts at 23:58 and 00:02, one heading appears, before the second post.
  irclog::Date day{static_cast<int>(opened.year), opened.month, opened.day};
  for (const ExportedPost& post : log.posts) {
    const base::Time shown = zone.Shown(post.time);
    const base::CivilTime civil = base::ToCivil(shown);
    const irclog::Date date{static_cast<int>(civil.year), civil.month, civil.day};
    if (date != day) {
      day = date;
      out += fmt::format("<li class=\"day\">{}</li>\n", LongDate(civil));
    }
    out += PostItem(post, shown, civil);
  }
  out += "</ol>\n</body>\n</html>\n";
  return out;
}

}  // namespace taldex::exporter
