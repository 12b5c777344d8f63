// What the name of a log file says about the log, where clients name their
// files after the channel and the day by default:
//   ZNC      libera_#tavern_20180304.log, #tavern/2018-03-04.log
//   WeeChat  irc.libera.#tavern.weechatlog
//   irssi    #tavern.log
//   HexChat  libera-#tavern.log
// and any file called YYYY-MM-DD.log or YYYYMMDD.log names its date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "irclog/line.h"

namespace irclog {

struct FileNameFacts {
  std::optional<Date> date{};
  std::string channel{};  // empty when the name states none
};

FileNameFacts ReadFileName(std::string_view path);

}  // namespace irclog
