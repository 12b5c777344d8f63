// Running one import: read and plan the file, then log in, find or make the
// log and add what it lacks, in batches, through the server's API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "base/result.h"
#include "client/transport.h"
#include "cmd/taldex-import/command_line.h"

namespace taldex::import {

// Posts per request: aliased addPost fields of one mutation. A batch of 100
// is some 1,900 tokens of the server's 20,000 and at most about 2.5 MiB of
// its 8 MiB body limit, even with lines of the longest kind.
inline constexpr size_t kPostsPerBatch = 100;
// Lines that cannot be read are listed up to this many; the rest are counted.
inline constexpr size_t kMaxReportedLines = 20;
// A file whose first post comes at most this long after the last post of the
// channel's newest log, with midnight between them, goes on in that log: a
// play session across midnight in per-day files (ZNC) stays one log.
inline constexpr int64_t kContinuationGapSeconds = 30 * 60;

struct Environment {
  client::Transport& transport;
  // The password of the user, asked for only when the import writes.
  std::function<base::Result<std::string>(std::string_view user)> password;
  std::ostream& out;  // the summary and, on its last line, the log's short identifier
  std::ostream& err;  // notes, warnings and the progress line
  bool terminal = false;          // err is a terminal: show progress
  std::function<double()> clock;  // seconds, for the progress rate
  std::function<bool()> interrupted;  // asked between batches
};

// Runs command (not help) on the file's contents in input. On failure the
// error's text says what went wrong and what was written; lines that cannot
// be read have been listed on env.err before.
base::Status Run(const Command& command, std::istream& input, const Environment& env);

}  // namespace taldex::import
