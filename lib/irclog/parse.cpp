/*
 * Turns one log line into a Line: ParseLine drops a final carriage return, checks the encoding,
 * answers blank lines itself and hands the rest to the parser of the given format. Those parsers
 * peel off the time stamp, come back to the helpers here for spoken lines, actions and notices,
 * and then add the time to the result. No state passes from one line to the next.
 */
#include "irclog/parse.h"

#include "irclog/parsers.h"
#include "irclog/text.h"

namespace irclog {

namespace detail {

base::Result<Line> SpokenLine(std::string_view body) {
  if (!body.starts_with('<')) return base::Fail("no <nick> at the start");
  const size_t close = body.find('>', 1);
  if (close == std::string_view::npos) return base::Fail("the nick has no closing \">\"");
  const std::string_view raw = body.substr(1, close - 1);
  auto nick = CleanNick(raw);
  if (!nick) {
    // "<->" and the like are markers of clients that this format does not know.
    const size_t named = raw.find_first_not_of("@+%~& ");
    if (named != std::string_view::npos && !StartsLikeNick(raw.substr(named))) {
      return base::Fail("the nick is a sign, not a name");
    }
    return base::Fail("the nick is empty or holds blanks");
  }
  std::string_view rest = body.substr(close + 1);
  // One blank goes, as the separator; with "<Alice>  hi" the second blank is still in what
  // StripFormatting receives.
  if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
  Line line;
  line.kind = LineKind::kMessage;
  line.nick = std::move(*nick);
  line.text = StripFormatting(rest);
  if (Trim(line.text).empty()) return base::Fail("the message has no text");
  return line;
}

base::Result<Line> ActionLine(std::string_view body) {
  const size_t space = body.find(' ');
  auto nick = CleanNick(body.substr(0, space));
  if (!nick) return base::Fail("the action names no nick");
  Line line;
  line.kind = LineKind::kAction;
  line.nick = std::move(*nick);
  // Without a blank, space is npos and space + 1 would wrap to 0, making the nick its own text;
  // the empty string lets the check below fail instead.
  line.text = space == std::string_view::npos ? std::string() : StripFormatting(body.substr(space + 1));
  if (Trim(line.text).empty()) return base::Fail("the action has no text");
  return line;
}

base::Result<Line> NoticeLine(std::string_view body) {
  // The sender ends at the first "- "; irssi adds ":#channel" or "(~a@host)", HexChat "/#channel".
  const size_t end = body.find("- ", 1);
  const size_t tab_end = body.find("-\t", 1);
  // npos is the largest size_t, so the minimum is npos when neither ending was found. In
  // "-Alice:#tavern- hi" close is 14, the sender is cut at ":" to "Alice" and the text starts at
  // 16.
  const size_t close = std::min(end, tab_end);
  if (!body.starts_with('-') || close == std::string_view::npos) return base::Fail("not a notice");
  std::string_view sender = body.substr(1, close - 1);
  sender = sender.substr(0, sender.find_first_of(":/("));
  auto nick = CleanNick(sender);
  if (!nick) return base::Fail("the notice names no nick");
  Line line;
  line.kind = LineKind::kNotice;
  line.nick = std::move(*nick);
  line.text = StripFormatting(body.substr(close + 2));
  if (Trim(line.text).empty()) return base::Fail("the notice has no text");
  return line;
}

Line StatusLine() {
  Line line;
  line.kind = LineKind::kStatus;
  return line;
}

}  // namespace detail

base::Result<Line> ParseLine(Format format, std::string_view text) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (!IsValidUTF8(text)) return base::Fail("the line is not valid UTF-8");
  // A blank line succeeds with a default Line instead of failing.
  if (Trim(text).empty()) return Line{};
  switch (format) {
    case Format::kIrssi:
      return detail::ParseIrssi(text);
    case Format::kWeeChat:
      return detail::ParseWeeChat(text);
    case Format::kHexChat:
      return detail::ParseHexChat(text);
    case Format::kMirc:
      return detail::ParseMirc(text);
    case Format::kZnc:
      return detail::ParseZnc(text);
    case Format::kPlain:
      return detail::ParsePlain(text);
  }
  return base::Fail("unknown format");
}

}  // namespace irclog
