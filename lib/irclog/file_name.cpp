/*
 * Derives a log's channel and date from its path by trying naming patterns from the most specific
 * to the loosest. The WeeChat extension is tested first, then a stem that is wholly a date, then a
 * date after the last underscore, and last a bare or prefixed channel. The first pattern that fits
 * ends the search, even if it yields no channel. Only the last folder and the base name are looked
 * at.
 */
#include "irclog/file_name.h"

#include "irclog/text.h"

namespace irclog {
namespace {

bool IsChannel(std::string_view name) {
  // A lone "#" is no channel, nor is a name holding a space, comma or bell character.
  return name.size() > 1 && (name[0] == '#' || name[0] == '&') && name.find_first_of(" ,\a") == std::string_view::npos;
}

std::optional<Date> DateOf(std::string_view text) {
  if (auto date = ParseISODate(text)) return date;
  return ParseCompactDate(text);
}

}  // namespace

FileNameFacts ReadFileName(std::string_view path) {
  FileNameFacts facts;
  const size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view parent;
  if (slash != std::string_view::npos) {
    const std::string_view folder = path.substr(0, slash);
    const size_t before = folder.rfind('/');
    parent = before == std::string_view::npos ? folder : folder.substr(before + 1);
  }

  if (base.ends_with(".weechatlog")) {
    const std::string_view stem = base.substr(0, base.size() - 11);
    // plugin.server.#channel; the channel may hold dots of its own.
    const size_t first_dot = stem.find('.');
    // For "irc.libera.#tavern" the second dot is at index 10, and all after it is the channel,
    // further dots included.
    const size_t second_dot = first_dot == std::string_view::npos ? first_dot : stem.find('.', first_dot + 1);
    if (second_dot != std::string_view::npos && IsChannel(stem.substr(second_dot + 1))) {
      facts.channel = stem.substr(second_dot + 1);
    }
    return facts;
  }

  std::string_view stem = base;
  if (stem.ends_with(".log") || stem.ends_with(".txt")) stem.remove_suffix(4);
  if (auto date = DateOf(stem)) {  // ZNC: #channel/2018-03-04.log
    facts.date = date;
    if (IsChannel(parent)) facts.channel = parent;
    return facts;
  }
  if (const size_t last = stem.rfind('_'); last != std::string_view::npos) {  // ZNC: network_#channel_20180304.log
    // When the tail is no date, as in "#my_chan", the underscore is part of the name and the
    // checks below still run.
    if (auto date = ParseCompactDate(stem.substr(last + 1))) {
      facts.date = date;
      const std::string_view head = stem.substr(0, last);
      const size_t start = head.find_first_of("#&");
      // The channel mark must open the name or follow an underscore: in "libera_#tavern" it sits
      // at 7, after the "_" at 6.
      if (start != std::string_view::npos && (start == 0 || head[start - 1] == '_') && IsChannel(head.substr(start))) {
        facts.channel = head.substr(start);
      }
      return facts;
    }
  }
  // irssi's #channel.log and HexChat's network-#channel.log; a stem with a dot
  // (mIRC's #channel.network.log) is left alone, the dot being no part of it.
  if (stem.find('.') != std::string_view::npos) return facts;
  if (IsChannel(stem)) {
    facts.channel = stem;
  } else if (const size_t dash = stem.find("-#"); dash != std::string_view::npos && IsChannel(stem.substr(dash + 1))) {
    facts.channel = stem.substr(dash + 1);
  }
  return facts;
}

}  // namespace irclog
