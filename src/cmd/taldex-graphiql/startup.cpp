#include "startup.h"

#include <malloc.h>

#include <utility>

#include "api/endpoint.h"
#include "api/executor.h"
#include "api/resolver/resolver.h"
#include "api/schema/schema.h"
#include "base/log.h"
#include "base/open_files.h"
#include "explorer.h"
#include "http/server.h"
#include "model/change/change.h"
#include "model/change/logger.h"
#include "model/log/derivation.h"
#include "registry.h"
#include "shutdown.h"
#include "store/store.h"
#include "upload.h"

namespace taldex::server {

void RaiseOpenFileLimit() {
  if (auto raised = base::RaiseOpenFileLimit(http::DescriptorsNeeded(http::ServerOptions{})); !raised)
    base::Fatal("Failed to raise the open-file limit:", raised.error().message());
}

void ReturnLargeBlocks() { mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); }

void InitStore() {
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
  StartChangeLogger();                                // 8, 9
  return router;
}

void ListenAndServe(http::Router router, std::string_view address) {
  http::Server server(std::move(router));
  if (auto listening = server.Listen(address); !listening) base::Fatal(listening.error().message());
  server.Start();
  ShutDown(server, WaitForStopSignal());
}

void Run() {
  InstallStopSignals();  // 0
  RaiseOpenFileLimit();  // 0
  ReturnLargeBlocks();   // 0
  ListenAndServe(Start());
}

}  // namespace taldex::server
