// WeeChat's logger plug-in, with its default time format: three fields
// separated by tabs, the time stamp "YYYY-MM-DD HH:MM:SS", the prefix and the
// message:
//   2018-03-04 20:05:12<TAB>@Alice<TAB>text            spoken (prefix: the nick)
//   2018-03-04 20:06:00<TAB> *<TAB>Alice waves         action
//   ...<TAB>--><TAB>Alice (~a@host) has joined #tavern join
//   ...<TAB><--<TAB>Bob (~b@host) has quit (bye)       part, quit, kick
//   ...<TAB>--<TAB>Alice is now known as Alicia        nick, mode, topic, notes
//   ...<TAB>****  Beginning of log  ****               the logger's info lines, one tab
//   ...<TAB><TAB>text                                  other lines without a prefix
#include "irclog/parsers.h"
#include "irclog/sentences.h"
#include "irclog/text.h"

namespace irclog::detail {
namespace {

// "Notice(Alice) -> #tavern: text" or "Notice(Alice): text".
base::Result<Line> WeeChatNotice(std::string_view message) {
  const size_t close = message.find(')');
  if (!message.starts_with("Notice(") || close == std::string_view::npos) return base::Fail("not a notice");
  const size_t colon = message.find(": ", close);
  if (colon == std::string_view::npos) return base::Fail("not a notice");
  return NoticeLine("-" + std::string(message.substr(7, close - 7)) + "- " + std::string(message.substr(colon + 2)));
}

// "****  Beginning of log  ****" and "****  End of log  ****" (in the
// user's language): the logger writes its info lines with one tab only.
bool IsInfoLine(std::string_view field) { return field.size() > 12 && field.starts_with("****  ") && field.ends_with("  ****"); }

}  // namespace

base::Result<Line> ParseWeeChat(std::string_view text) {
  const size_t first_tab = text.find('\t');
  const size_t second_tab = first_tab == std::string_view::npos ? first_tab : text.find('\t', first_tab + 1);
  const bool info = first_tab != std::string_view::npos && second_tab == std::string_view::npos &&
                    IsInfoLine(text.substr(first_tab + 1));
  if (second_tab == std::string_view::npos && !info) return base::Fail("not three tab-separated fields");
  const std::string_view stamp = text.substr(0, first_tab);
  const std::string_view prefix = info ? std::string_view() : text.substr(first_tab + 1, second_tab - first_tab - 1);
  const std::string_view message = info ? std::string_view() : text.substr(second_tab + 1);
  const auto date = ParseISODate(stamp.substr(0, 10));
  const auto time = stamp.size() == 19 && stamp[10] == ' ' ? ParseClockWithSeconds(stamp.substr(11)) : std::nullopt;
  if (!date || !time) return base::Fail("no time stamp \"YYYY-MM-DD HH:MM:SS\" at the start");

  base::Result<Line> line = StatusLine();
  if (info || prefix.empty() || prefix == "=!=") {
    line = StatusLine();
  } else if (prefix == " *" || prefix == "*") {
    line = ActionLine(message);
  } else if (prefix == "-->" || prefix == "<--" || prefix == "--") {
    if (auto event = ReadEventSentence(message)) {
      line = *event;
    } else if (auto notice = WeeChatNotice(message)) {
      line = *notice;
    }
  } else {
    std::string_view nick = prefix;
    if (nick.size() > 2 && nick.front() == '<' && nick.back() == '>') nick = nick.substr(1, nick.size() - 2);
    line = SpokenLine("<" + std::string(nick) + "> " + std::string(message));
  }
  if (line) {
    line->date = date;
    line->time = time;
  }
  return line;
}

}  // namespace irclog::detail
