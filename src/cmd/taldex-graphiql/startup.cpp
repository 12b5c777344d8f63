/*
 * Brings the server up step by step and serves until a stop signal. Run prepares the process,
 * Start sets up the store and builds the router, and ListenAndServe gives that router to the HTTP
 * server and ends in ShutDown. One metrics object, from ProcessMetrics, is shared by the database
 * timer, the request observer and the "/metrics" route.
 */
#include "startup.h"

#include <malloc.h>

#include <utility>

#include "api/endpoint.h"
#include "api/executor.h"
#include "api/resolver/resolver.h"
#include "api/schema/schema.h"
#include "base/log.h"
#include "access_log.h"
#include "base/open_files.h"
#include "config/config.h"
#include "explorer.h"
#include "health.h"
#include "mongo/monitor.h"
#include "http/server.h"
#include "model/change/change.h"
#include "model/change/logger.h"
#include "model/log/derivation.h"
#include "registry.h"
#include "shutdown.h"
#include "store/store.h"
#include "upload.h"

namespace taldex::server {

// The need is computed from default ServerOptions, which fits ListenAndServe as it passes no
// options; a server built with others needs the same ones here.
void RaiseOpenFileLimit() {
  if (auto raised = base::RaiseOpenFileLimit(http::DescriptorsNeeded(http::ServerOptions{})); !raised)
    base::Fatal("Failed to raise the open-file limit:", raised.error().message());
}

// glibc serves blocks from this size up with mmap and gives them back to the system when freed.
// Setting the threshold also stops glibc from raising it by itself.
void ReturnLargeBlocks() { mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); }

ServerMetrics& ProcessMetrics() {
  // Never destroyed: the server's threads may still report while the process exits.
  static ServerMetrics* metrics = [] {
    // No router exists yet, so the routes start empty and Start fills them in.
    auto* made = new ServerMetrics({});
    mongo::SetCommandTimer([made](const mongo::FinishedCommand& command) { made->ObserveCommand(command); });
    return made;
  }();
  return *metrics;
}

// The observer keeps metrics by reference but access_log by value, so the choice is fixed when the
// observer is made.
http::RequestObserver RequestObserver(ServerMetrics& metrics, bool access_log) {
  return [&metrics, access_log](const http::FinishedRequest& request) {
    metrics.Observe(request);
    if (access_log) base::LogLine(FormatAccessLine(request));
  };
}

void InitStore() {
  ProcessMetrics();  // database commands count from the first
  RegisterAll();
  if (auto status = store::Init(); !status) base::Fatal("Failed to init store:", status.error().message());
}

void RefreshLogCharacters() { log::RefreshAllAtStartup(); }

std::shared_ptr<const graphql::Executor> ParseSchema() {
  const std::string text = api::schema::String();
  const api::resolver::Resolver root;
  auto executor = api::NewExecutor(text, root);
  if (!executor) base::Fatal("Failed to parse schema:", executor.error().message());
  return std::move(*executor);
}

void RegisterExplorer(http::Router& router) { router.HandleFallback(ServeExplorer); }

void RegisterGraphQL(http::Router& router, std::shared_ptr<const graphql::Executor> executor) {
  router.HandleQuick("/graphql", api::GraphQLHandler(std::move(executor)));
}

void RegisterOperators(http::Router& router) {
  RegisterHealth(router, PeerReadiness());
  RegisterMetrics(router, ProcessMetrics());
}

void StartChangeLogger() {
  change::InitializeTimeline();
  change::StartLogger();
}

http::Router Start() {
  InitStore();                                        // 1
  RefreshLogCharacters();                             // 2
  auto executor = ParseSchema();                      // 3, 4
  http::Router router;
  RegisterExplorer(router);                           // 5
  RegisterGraphQL(router, std::move(executor));       // 6
  RegisterUpload(router);                             // 7
  RegisterOperators(router);                          // 7
  // Has to follow the last registration, since a path added later would be counted as "/".
  ProcessMetrics().SetRoutes(router.Paths());
  StartChangeLogger();                                // 8, 9
  return router;
}

void ListenAndServe(http::Router router, std::string_view address) {
  http::Server server(std::move(router));
  // The observer and the watched pointer are set before Start, so the first request is already
  // reported. The pointer to this local server stays valid because ShutDown never returns.
  server.SetObserver(RequestObserver(ProcessMetrics(), config::Global().Log.Access));
  ProcessMetrics().Watch(&server);
  if (auto listening = server.Listen(address); !listening) base::Fatal(listening.error().message());
  server.Start();
  ShutDown(server, WaitForStopSignal());
}

void Run() {
  InstallStopSignals();  // 0
  IgnoreBrokenPipes();   // 0
  RaiseOpenFileLimit();  // 0
  ReturnLargeBlocks();   // 0
  // Start finishes before the port is opened, so no client connects to a half-built server.
  ListenAndServe(Start());
}

}  // namespace taldex::server
