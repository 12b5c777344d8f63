/*
 * Fetches the log through the archive client and writes it in the chosen format. Output is built
 * as a complete string before it reaches the stream, so a failed read leaves the stream untouched.
 */
#include "cmd/taldex-export/run.h"

#include <fmt/format.h>

#include "client/archive.h"
#include "cmd/taldex-export/formats.h"

namespace taldex::exporter {

base::Status Run(const Command& command, client::Transport& transport, std::ostream& out) {
  client::Archive archive(transport);
  auto found = archive.LogWithPosts(command.log);
  if (!found) return base::Fail(fmt::format("cannot read the log {}: {}", command.log, found.error().message()));
  if (!*found) return base::Fail(fmt::format("there is no log \"{}\" on the server", command.log));
  // JSON skips ReadExportedLog, so an answer that lacks a field the other forms require is still
  // printed.
  if (command.format == OutputFormat::kJson) {
    out << FormatJson(**found);
    return base::Ok();
  }
  auto log = ReadExportedLog(**found);
  if (!log) return base::Fail(fmt::format("cannot read the log {}: {}", command.log, log.error().message()));
  const irclog::Zone zone = command.zone ? *command.zone : irclog::Zone::Local();
  out << (command.format == OutputFormat::kHtml ? FormatHtml(*log, zone) : FormatText(*log, zone));
  return base::Ok();
}

}  // namespace taldex::exporter
