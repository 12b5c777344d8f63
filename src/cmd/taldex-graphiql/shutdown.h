// The orderly end of the server on SIGTERM or SIGINT.
//
//   1. The HTTP server stops accepting, answers the requests in progress (each
//      answer closes its connection) and closes idle connections; whatever is
//      still busy after http::kShutdownTimeout (10 s) is cut off.
//   2. Within kBackgroundDrainTimeout more: the handlers that were cut off
//      return (their contexts are cancelled, yet a write they made may still
//      submit its change record); then the change records waiting are stored
//      to the end of the queue, before any other background work; then the
//      rest of the background work (derivations, session refreshes) finishes.
//      What is left at the deadline is dropped, and counted.
//   3. The store closes its database connection, once the calls still
//      running have ended, by the same deadline.
//   4. One line sums it up, per kind, and the process exits with status 0:
//        Stopped on SIGTERM: 12 requests answered, 0 cut off, 0 handlers left running;
//        change records: 4 finished, 0 dropped; other background tasks: 2 finished,
//        0 dropped; store closed
//      (one line in the log).
//
// A signal that comes before the server listens ends the start-up at once
// with the line "Stopped on SIGTERM during start-up" and status 0. Signals
// after the first are ignored: the end is bounded anyway.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/task.h"
#include "http/server.h"

namespace taldex::server {

// Time background work has to finish once the HTTP server stopped.
inline constexpr std::chrono::seconds kBackgroundDrainTimeout{5};

// Blocks SIGTERM and SIGINT and starts the thread that waits for them. Call it
// first in the process, before any other thread starts, so every thread
// inherits the blocked signals.
void InstallStopSignals();

// A reader of standard error that goes away (a log collector restarting)
// must not end the process at its next log line: writes to it fail quietly
// instead. Sockets are written with MSG_NOSIGNAL already.
void IgnoreBrokenPipes();

// The server listens: from now on a stop signal is waited for instead of
// ending the start-up. Blocks until one comes; returns its number.
int WaitForStopSignal();

// What the end did, for its log line.
struct StopSummary {
  int signal = 0;
  http::ShutdownReport http;
  size_t handlers_left = 0;  // cut off and still running at the deadline
  base::DrainCount change_records;
  base::DrainCount background;  // the other background work
  std::string store_error;      // empty: closed
};

// The one line of the end (without the time stamp).
std::string FormatStopLine(const StopSummary& summary);

// Steps 1 to 4 above. Never returns.
[[noreturn]] void ShutDown(http::Server& server, int signal);

}  // namespace taldex::server
