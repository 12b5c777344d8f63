// The start-up of the server, one function per step, in the order Run calls
// them. Each later step (refreshing the characters of all logs, the schema,
// the GraphQL and upload routes, the change timeline and its logger) joins Run
// as one call at its place.
#pragma once

#include <string_view>

#include "http/router.h"

namespace taldex::server {

// Port 17000 on every interface.
inline constexpr std::string_view kListenAddress = ":17000";

// Registers the collection set-up functions of every model package, then
// brings up the store (configuration, database, indexes, object store). On
// error logs "Failed to init store: <error>" and exits with status 1.
void InitStore();

// The explorer page on "/" and on every path without a route of its own.
void RegisterExplorer(http::Router& router);

// Listens on address and serves until the process ends. A failure to listen
// is logged fatally with its text (exit status 1).
[[noreturn]] void ListenAndServe(http::Router router, std::string_view address = kListenAddress);

// The whole start-up, then serving. Never returns.
[[noreturn]] void Run();

}  // namespace taldex::server
