// The command line of taldex-export:
//
//   taldex-export --server URL [--format text|html|json] [--tz ZONE] LOG_ID
//
// Options take their value as the next argument or after "="; they may stand
// before or after LOG_ID, and "--" ends them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "irclog/zone.h"

namespace taldex::exporter {

enum class OutputFormat { kText, kHtml, kJson };

struct Command {
  bool help = false;
  std::string endpoint{};  // the server's GraphQL URL, from --server
  OutputFormat format = OutputFormat::kText;
  std::optional<irclog::Zone> zone{};  // none: the machine's zone
  std::string log{};                   // the long or the short identifier
};

// ParseCommandLine: the arguments do not form a command (show the usage).
inline constexpr base::ErrorKind kBadUsage{"bad usage"};

base::Result<Command> ParseCommandLine(std::span<const std::string_view> args);

// What the command does and how to call it, ending with a line feed.
std::string UsageText();

}  // namespace taldex::exporter
