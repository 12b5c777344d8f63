/*
 * Turns the arguments of taldex-export into a Command, or into a kBadUsage error whose message is
 * meant for the user. base::SplitCommandLine first sorts the arguments into options and operands
 * by the kOptions table; ParseCommandLine then converts each option's value and last checks that a
 * server and exactly one log were named. UsageText describes the same options and formats by hand,
 * so a change to the table or to FormatNamed needs one there too.
 */
#include "cmd/taldex-export/command_line.h"

#include <fmt/format.h>

#include <vector>

#include "base/command_line.h"
#include "client/curl_transport.h"

namespace taldex::exporter {
namespace {

std::unexpected<base::Error> BadUsage(std::string message) {
  return base::Fail(base::Error(kBadUsage, std::move(message)));
}

constexpr base::OptionSpec kOptions[] = {
    {.name = "server", .takes_value = true},
    {.name = "format", .takes_value = true},
    {.name = "tz", .takes_value = true},
    {.name = "help", .alias = 'h'},
};

// Matches the exact lower-case name, so "HTML" gives none. The error text in ParseCommandLine
// lists the formats separately.
std::optional<OutputFormat> FormatNamed(std::string_view name) {
  if (name == "text") return OutputFormat::kText;
  if (name == "html") return OutputFormat::kHtml;
  if (name == "json") return OutputFormat::kJson;
  return std::nullopt;
}

}  // namespace

base::Result<Command> ParseCommandLine(std::span<const std::string_view> args) {
  auto given = base::SplitCommandLine(args, kOptions);
  if (!given) return BadUsage(given.error().message());
  Command command;
  const std::vector<std::string>& operands = given->operands;
  // A repeated option: the last one counts.
  for (const base::GivenOption& option : given->options) {
    const std::string& name = option.name;
    if (name == "help") {
      command.help = true;
      continue;
    }
    // Only help lacks takes_value in kOptions, and it is handled above, hence the dereference
    // without a test. Another option without a value must also be handled before this line.
    const std::string& value = *option.value;
    if (name == "server") {
      auto endpoint = client::GraphQLEndpoint(value);
      if (!endpoint) return BadUsage(endpoint.error().message());
      command.endpoint = std::move(*endpoint);
    } else if (name == "format") {
      auto format = FormatNamed(value);
      // Each value is checked as it comes, even one that a later repeat would replace: "--format
      // pdf --format text" fails here.
      if (!format) return BadUsage(fmt::format("unknown format \"{}\"; the formats are text, html, json", value));
      command.format = *format;
    } else {
      // The last branch takes whatever name is left, which is tz today; a new entry in kOptions
      // without a branch of its own would be read as a zone.
      auto zone = irclog::Zone::Named(value);
      if (!zone) return BadUsage(zone.error().message());
      command.zone = std::move(*zone);
    }
  }
  // Tested before the required parts, so a lone "--help" succeeds without a server or a log. A
  // malformed option beside it has already failed in the loop.
  if (command.help) return command;
  if (command.endpoint.empty()) return BadUsage("name the server with --server URL");
  if (operands.empty()) return BadUsage("name the log to export");
  if (operands.size() > 1) return BadUsage(fmt::format("one log at a time; \"{}\" is one too many", operands[1]));
  if (operands.front().empty()) return BadUsage("the log's identifier is empty");
  command.log = operands.front();
  return command;
}

std::string UsageText() {
  return "usage: taldex-export --server URL [--format text|html|json] [--tz ZONE] LOG_ID\n"
         "\n"
         "Prints a log of the archive, read through the server's GraphQL API by its long or\n"
         "short identifier, on the standard output. No login is needed.\n"
         "\n"
         "Options:\n"
         "  --server URL     the archive server, e.g. http://localhost:17000\n"
         "  --format text    irssi-like lines, \"HH:MM <nick> text\" and \"HH:MM  * nick text\",\n"
         "                   with \"--- Day changed\" lines between days (the default)\n"
         "  --format html    one self-contained HTML page: title, channel, date and characters\n"
         "                   at the top, nicks in colours of their own, actions in italics\n"
         "  --format json    the log as the API's log query answers it\n"
         "  --tz ZONE        the zone times are shown in: a name like Europe/Berlin, UTC, or\n"
         "                   an offset like +02:00; the machine's zone when left out\n"
         "  --help           show this text\n"
         "\n"
         "Exit status: 0 when the log was printed, 1 on bad usage, an unknown log or a server\n"
         "error.\n";
}

}  // namespace taldex::exporter
