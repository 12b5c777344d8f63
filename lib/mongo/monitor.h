// Command monitoring: how many commands the process sent to the database.
//
// Benchmarks read CommandsSent() before and after a request to report database
// calls per request. Only the application's commands count (find, insert,
// findAndModify, ...), not the driver's own server monitoring.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace mongo {

// Commands started since the process began, over every client.
uint64_t CommandsSent();

// Called on every command started, from the thread that sends it: the command's
// name ("find") and its database. Replaces the previous hook; an empty function
// removes it. The hook must be quick and thread-safe.
using CommandHook = std::function<void(std::string_view command, std::string_view database)>;
void SetCommandHook(CommandHook hook);

}  // namespace mongo
