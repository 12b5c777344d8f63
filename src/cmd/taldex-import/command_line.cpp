/*
 * Turns the program's arguments into a Command, or into one message of kind kBadUsage, and holds
 * the help text. ParseCommandLine lets base::SplitCommandLine divide the arguments into options
 * and operands by the table kOptions, then hands the options one by one to Apply, which checks a
 * value and writes it into the Command. What must be present is checked last, when it is known
 * whether this is a dry run or a call for help. The first error ends the parse, and the
 * half-filled Command is dropped with it.
 */
#include "cmd/taldex-import/command_line.h"

#include <fmt/format.h>

#include <vector>

#include "base/command_line.h"
#include "client/curl_transport.h"
#include "cmd/taldex-import/source.h"
#include "cmd/taldex-import/run.h"
#include "irclog/text.h"

namespace taldex::import {
namespace {

// Errors of the splitter and of the endpoint, zone and encoding parsers pass through here by their
// text alone, so the caller meets the one kind kBadUsage whatever kind they had before.
std::unexpected<base::Error> BadUsage(std::string message) {
  return base::Fail(base::Error(kBadUsage, std::move(message)));
}

// A new option needs a value here, a row in kOptions, a case in Apply and its lines in UsageText.
enum class Option {
  kServer,
  kUser,
  kChannel,
  kLog,
  kFormat,
  kDate,
  kZone,
  kEncoding,
  kEvents,
  kDryRun,
  kLenient,
  kShowSkipped,
  kHelp
};

// Ties what the splitter must know of an option to the value Apply switches on, so that the two
// cannot drift apart in separate tables.
struct OptionName {
  base::OptionSpec spec;
  Option option;
};

// Names stand without their dashes, as the splitter gives them back. A row without takes_value is
// a plain switch, and its case in Apply ignores the value.
constexpr OptionName kOptions[] = {
    {{.name = "server", .takes_value = true}, Option::kServer},
    {{.name = "user", .takes_value = true}, Option::kUser},
    {{.name = "channel", .takes_value = true}, Option::kChannel},
    {{.name = "log", .takes_value = true}, Option::kLog},
    {{.name = "format", .takes_value = true}, Option::kFormat},
    {{.name = "date", .takes_value = true}, Option::kDate},
    {{.name = "tz", .takes_value = true}, Option::kZone},
    {{.name = "encoding", .takes_value = true}, Option::kEncoding},
    {{.name = "events"}, Option::kEvents},
    {{.name = "dry-run"}, Option::kDryRun},
    {{.name = "lenient"}, Option::kLenient},
    {{.name = "show-skipped"}, Option::kShowSkipped},
    {{.name = "help", .alias = 'h'}, Option::kHelp},
};

// The splitter wants the bare specs, so they are copied out of kOptions at the first call and kept
// until the process ends; the reference stays valid for callers.
const std::vector<base::OptionSpec>& Specs() {
  static const std::vector<base::OptionSpec> specs = [] {
    std::vector<base::OptionSpec> all;
    for (const OptionName& option : kOptions) all.push_back(option.spec);
    return all;
  }();
  return specs;
}

// Compares full names, so an option typed by its alias has to arrive here under the name in its
// spec.
Option OptionNamed(std::string_view name) {
  for (const OptionName& option : kOptions) {
    if (option.spec.name == name) return option.option;
  }
  return Option::kHelp;  // unreachable: SplitCommandLine gives only the specs' names
}

// Should an option come twice, the later value replaces the earlier one here. name carries the
// dashes and serves the messages alone, as in "--user needs a value".
base::Status Apply(Command& command, Option option, std::string_view value, std::string_view name) {
  // An empty string in Command means that the option was left out, so "--channel=" must be refused
  // here; otherwise it would quietly fall back to the channel the file states.
  const auto empty = [&] { return BadUsage(fmt::format("{} needs a value", name)); };
  switch (option) {
    case Option::kServer: {
      // The URL made from the value is what is stored, not the text as typed; main later takes an
      // empty endpoint as no server given.
      auto endpoint = client::GraphQLEndpoint(value);
      if (!endpoint) return BadUsage(endpoint.error().message());
      command.endpoint = std::move(*endpoint);
      return base::Ok();
    }
    case Option::kUser:
      if (value.empty()) return empty();
      command.user = value;
      return base::Ok();
    case Option::kChannel:
      if (value.empty()) return empty();
      command.channel = value;
      return base::Ok();
    case Option::kLog:
      if (value.empty()) return empty();
      command.log = value;
      return base::Ok();
    case Option::kFormat:
      // Stored before it is tested: an unknown name leaves the optional empty, which elsewhere
      // means "told from the lines", but the error drops the Command before anyone can read it so.
      command.format = irclog::FormatNamed(value);
      if (!command.format) {
        return BadUsage(fmt::format("unknown format \"{}\"; the formats are {}", value, irclog::FormatNames()));
      }
      return base::Ok();
    case Option::kDate:
      command.date = irclog::ParseISODate(value);
      if (!command.date) return BadUsage(fmt::format("--date \"{}\" is not a date YYYY-MM-DD", value));
      return base::Ok();
    case Option::kZone: {
      // Looked up while parsing, so a misspelt zone is refused before main opens the log file or
      // asks for a password.
      auto zone = irclog::Zone::Named(value);
      if (!zone) return BadUsage(zone.error().message());
      command.zone = std::move(*zone);
      return base::Ok();
    }
    case Option::kEncoding: {
      auto encoding = irclog::Encoding::Named(value);
      if (!encoding) return BadUsage(encoding.error().message());
      command.encoding = std::move(*encoding);
      return base::Ok();
    }
    case Option::kEvents:
      command.events = true;
      return base::Ok();
    case Option::kDryRun:
      command.dry_run = true;
      return base::Ok();
    case Option::kLenient:
      command.lenient = true;
      return base::Ok();
    case Option::kShowSkipped:
      command.show_skipped = true;
      return base::Ok();
    case Option::kHelp:
      // Only noted here, and the loop goes on: "--help --date x" still fails with the message
      // about the date.
      command.help = true;
      return base::Ok();
  }
  // Each enumerator has returned above; this line serves the compiler, since an enum may hold
  // other values.
  return base::Ok();
}

}  // namespace

// Options are applied before anything is said about missing ones, so a wrong value is reported
// ahead of an absent server, user or file.
base::Result<Command> ParseCommandLine(std::span<const std::string_view> args) {
  auto given = base::SplitCommandLine(args, Specs());
  if (!given) return BadUsage(given.error().message());
  Command command;
  const std::vector<std::string>& operands = given->operands;
  for (const base::GivenOption& option : given->options) {
    const std::string name = "--" + option.name;
    // A switch comes without a value and gets an empty one. The error from Apply already has the
    // kind kBadUsage and is passed on unchanged.
    auto applied = Apply(command, OptionNamed(option.name), option.value.value_or(""), name);
    if (!applied) return base::Fail(applied.error());
  }
  // Must come before the checks below, or "--help" alone would be refused for naming no server.
  if (command.help) return command;
  // A dry run may lack both server and user, for main then puts a transport in place that sends
  // nothing. A missing channel is no error at this point, because the file may name it.
  if (command.endpoint.empty() && !command.dry_run) return BadUsage("name the server with --server URL");
  if (command.user.empty() && !command.dry_run) return BadUsage("name the wiki user with --user NAME");
  if (operands.empty()) return BadUsage("name the log file to import");
  // Names the first operand too many: for "a.log b.log c.log" the message shows b.log. A shell
  // pattern that matches several files ends up here as well.
  if (operands.size() > 1) return BadUsage(fmt::format("one log file at a time; \"{}\" is one too many", operands[1]));
  // A "-" is kept as it is; main reads the standard input for it.
  command.file = operands.front();
  return command;
}

// The four placeholders are filled by position: the format names, the gap in minutes, the posts
// per request and the longest line. Text added with a placeholder must keep that order, and a
// literal brace has to be doubled for fmt. The limits come from the constants themselves, so the
// help follows when they change.
std::string UsageText() {
  return fmt::format(
      "usage: taldex-import --server URL --user NAME --channel NAME [--log ID] [--format F]\n"
      "                     [--date YYYY-MM-DD] [--tz ZONE] [--encoding E] [--events] [--dry-run]\n"
      "                     [--lenient] [--show-skipped] FILE\n"
      "\n"
      "Adds the spoken lines and actions of an IRC client's log file to the archive as the\n"
      "posts of one log, through the server's GraphQL API, and prints the log's short\n"
      "identifier on the last line.\n"
      "\n"
      "Options:\n"
      "  --server URL        the archive server, e.g. http://localhost:17000; a dry run\n"
      "                      without one does not look for an earlier import\n"
      "  --user NAME         the wiki user to log in as; the password comes from the\n"
      "                      environment variable TALDEX_PASSWORD, else it is asked for\n"
      "                      on the terminal (not needed with --dry-run)\n"
      "  --channel NAME      the log's channel; may be left out when the file names it\n"
      "                      (mIRC's Session Ident, or the file's name as irssi, HexChat,\n"
      "                      WeeChat and ZNC write it)\n"
      "  --log ID            add to this existing log (long or short identifier) instead\n"
      "                      of making one\n"
      "  --format F          the file's format: {}; told from the lines\n"
      "                      when left out\n"
      "  --date YYYY-MM-DD   the date of the first line; needed when the file states none\n"
      "                      (irssi's \"Day changed\", session starts, WeeChat's stamps, a\n"
      "                      ZNC file's name); later dates keep their distance from it\n"
      "  --tz ZONE           the zone the times are in: a name like Europe/Berlin, UTC, or\n"
      "                      an offset like +02:00; the machine's zone when left out\n"
      "  --encoding E        the file's encoding: utf-8 (the default; a line that is not\n"
      "                      UTF-8 is read as Windows-1252 and named), latin1, cp1252 or\n"
      "                      another that ICU knows\n"
      "  --events            add joins, parts, quits, nick and mode changes, topics, kicks\n"
      "                      and notices as posts too (left out by default)\n"
      "  --dry-run           print what would be added and change nothing; control\n"
      "                      characters in texts are shown escaped (\\x1b)\n"
      "  --lenient           skip lines that cannot be read, and count them, instead of\n"
      "                      stopping before anything is written\n"
      "  --show-skipped      print each line left out (events, the client's own lines,\n"
      "                      lines that cannot be read) with its number\n"
      "  --help              show this text\n"
      "\n"
      "A log made by an import is dated with the time of its first post. Running the same\n"
      "import again continues after the last post of the file already in the log (posts\n"
      "edited or added on the server since are told apart), so an interrupted import can\n"
      "simply be run again. A file whose first post comes at most {} minutes after the\n"
      "last post of the channel's newest log, across midnight, goes on in that log (a\n"
      "session in a bouncer's per-day files). Posts are added {} to a request; lines\n"
      "longer than {} bytes cannot be read. The user needs the permissions \"post.add\"\n"
      "and, to make a log, \"log.add\".\n"
      "\n"
      "Exit status: 0 when every post is in the log, 1 on bad usage, an unreadable file or\n"
      "line, a refused login or a server error.\n",
      irclog::FormatNames(), kContinuationGapSeconds / 60, kPostsPerBatch, kMaxLineBytes);
}

}  // namespace taldex::import
