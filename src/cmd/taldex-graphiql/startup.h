// The start-up of the server, one function per step, in the order Run calls
// them:
//   0. stop signals and broken pipes (shutdown.h), the open-file limit and the allocator;
//   1. the store (configuration, database, indexes, object store);
//   2. the characters of all logs, refreshed before anything else happens;
//   3-4. the schema text and the root resolver, checked by the engine;
//   5-7. the routes: the explorer page, "/graphql", "/upload", and the
//        operators' "/healthz", "/readyz" (health.h) and "/metrics"
//        (server_metrics.h);
//   8-9. the change timeline, filled from the stored history, and its logger;
//   10. listening on :17000 until SIGTERM or SIGINT, then the orderly end
//       (shutdown.h); every finished request goes to the metrics and, when
//       the configuration asks for it, to the access log (access_log.h).
// Any failure before listening ends the process, except a failed character
// refresh (logged) and a failed filling of the timeline (left empty).
#pragma once

#include <memory>
#include <string_view>

#include "graphql/execution/executor.h"
#include "http/observer.h"
#include "http/router.h"
#include "server_metrics.h"

namespace taldex::server {

// Port 17000 on every interface.
inline constexpr std::string_view kListenAddress = ":17000";

// Step 0. Raises the limit on open files to what the HTTP server may need at
// its bounds (http::DescriptorsNeeded). When the hard limit is lower, logs
// "Failed to raise the open-file limit: <error>" and exits with status 1.
void RaiseOpenFileLimit();

// Step 0. Memory blocks of kLargeBlockBytes and more (request bodies, large
// answers) come straight from the system and go back to it when freed, so
// what many large bodies held at once is not kept after them: the allocator
// would otherwise raise that threshold as such blocks are freed and keep
// them in its arenas.
inline constexpr int kLargeBlockBytes = 1024 * 1024;
void ReturnLargeBlocks();

// Step 1. Registers the collection set-up functions of every model package,
// then brings up the store (configuration, database, indexes, object store).
// On error logs "Failed to init store: <error>" and exits with status 1.
void InitStore();

// Step 2. Derives the characters of every log, in the foreground, and logs
// the count ("Updated characters on N logs"); a failure is logged and start-up
// goes on.
void RefreshLogCharacters();

// Steps 3 and 4. Joins the schema files, makes the root resolver and has the
// engine check them (at most 48 resolvers of a request at a time). On error
// logs "Failed to parse schema: <error>" and exits with status 1.
std::shared_ptr<const graphql::Executor> ParseSchema();

// Step 5. The explorer page on "/" and on every path without a route of its own.
void RegisterExplorer(http::Router& router);

// Step 6. The GraphQL endpoint on "/graphql" exactly, for any method.
void RegisterGraphQL(http::Router& router, std::shared_ptr<const graphql::Executor> executor);

// Step 7. "/healthz", "/readyz" and "/metrics".
void RegisterOperators(http::Router& router);

// The metrics of the process; they live until it ends.
ServerMetrics& ProcessMetrics();

// What the server tells of each finished request: the metrics, and the access
// log when access_log is on.
http::RequestObserver RequestObserver(ServerMetrics& metrics, bool access_log);

// Steps 8 and 9. Fills the change timeline from the stored history and starts
// the change logger beside the server; does not wait for it.
void StartChangeLogger();

// Steps 1 to 9: everything before listening; the routes to serve.
http::Router Start();

// Step 10. Listens on address and serves until a stop signal, then ends in
// order (exit status 0). A failure to listen is logged fatally with its text
// (exit status 1).
[[noreturn]] void ListenAndServe(http::Router router, std::string_view address = kListenAddress);

// The whole start-up, then serving. Never returns.
[[noreturn]] void Run();

}  // namespace taldex::server
