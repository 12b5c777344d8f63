// Command monitoring: how many commands the process sent to the database.
//
// Benchmarks read CommandsSent() before and after a request to report database
// calls per request. Only the application's commands count (find, insert,
// findAndModify, ...), not the driver's own server monitoring. Tests that
// check which reads an operation makes watch the whole commands
// (SetCommandWatcher).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "mongo/doc.h"

namespace mongo {

// Commands started since the process began, over every client.
uint64_t CommandsSent();

// Called on every command started, from the thread that sends it: the command's
// name ("find") and its database. Replaces the previous hook; an empty function
// removes it. The hook must be quick and thread-safe.
using CommandHook = std::function<void(std::string_view command, std::string_view database)>;
void SetCommandHook(CommandHook hook);

// One command as it is sent.
struct StartedCommand {
  std::string_view name;      // "find", "getMore", "update", ...
  std::string_view database;
  DocView command;            // the whole command: {"find": "scrivo3.logs", "filter": {...}, ...}
};
// Called on every command started, beside the hook above and with the same
// rules; the views are valid during the call only. Replaces the previous
// watcher; an empty function removes it.
using CommandWatcher = std::function<void(const StartedCommand& command)>;
void SetCommandWatcher(CommandWatcher watcher);

// One command as its answer (or its failure) came back.
struct FinishedCommand {
  std::string_view name;  // as in StartedCommand
  std::chrono::microseconds duration;
  bool succeeded = true;  // false: the server answered an error or the command failed on the way
};
// Called on every command that finished, from the thread that sent it, with
// the rules of the hook above. Replaces the previous timer; an empty function
// removes it.
using CommandTimer = std::function<void(const FinishedCommand& command)>;
void SetCommandTimer(CommandTimer timer);

}  // namespace mongo
