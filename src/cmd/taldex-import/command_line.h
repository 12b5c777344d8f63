// The command line of taldex-import:
//
//   taldex-import --server URL --user NAME --channel NAME [--log ID] [--format F]
//                 [--date YYYY-MM-DD] [--tz ZONE] [--encoding E] [--events] [--dry-run]
//                 [--lenient] [--show-skipped] FILE
//
// Options take their value as the next argument or after "=" (--tz=UTC);
// they may stand before or after FILE, and "--" ends them. FILE "-" is the
// standard input. The password never comes from the command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "irclog/encoding.h"
#include "irclog/format.h"
#include "irclog/line.h"
#include "irclog/zone.h"

namespace taldex::import {

struct Command {
  bool help = false;
  std::string endpoint{};  // the server's GraphQL URL, from --server; may be empty with --dry-run
  std::string user{};      // the wiki user name; may be empty with --dry-run
  std::string channel{};   // empty: the channel the file states
  std::string log{};     // empty: the log this file makes (or made before)
  std::optional<irclog::Format> format{};  // none: told from the lines
  std::optional<irclog::Date> date{};      // the date of the first line
  std::optional<irclog::Zone> zone{};      // none: the machine's zone
  irclog::Encoding encoding = irclog::Encoding::UTF8();  // --encoding
  bool events = false;
  bool dry_run = false;
  bool lenient = false;
  bool show_skipped = false;  // print each line left out, with its number
  std::string file{};
};

// ParseCommandLine: the arguments do not form a command (show the usage).
inline constexpr base::ErrorKind kBadUsage{"bad usage"};

// The command that args (without the program name) ask for, or a message of
// kind kBadUsage that says what is wrong with them.
base::Result<Command> ParseCommandLine(std::span<const std::string_view> args);

// What the command does and how to call it, ending with a line feed.
std::string UsageText();

}  // namespace taldex::import
