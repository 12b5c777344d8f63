#include "startup.h"

#include <utility>

#include "base/log.h"
#include "explorer.h"
#include "http/server.h"
#include "store/registry.h"
#include "store/store.h"

namespace taldex::server {

void InitStore() {
  store::RegisterAll();
  if (auto status = store::Init(); !status) base::Fatal("Failed to init store:", status.error().message());
}

void RegisterExplorer(http::Router& router) { router.HandleFallback(ServeExplorer); }

void ListenAndServe(http::Router router, std::string_view address) {
  http::Server server(std::move(router));
  if (auto listening = server.Listen(address); !listening) base::Fatal(listening.error().message());
  server.Serve();
  base::Fatal("http: server stopped serving");
}

void Run() {
  InitStore();
  // Next: refresh the characters of all logs, then assemble and check the schema.
  http::Router router;
  RegisterExplorer(router);
  // Next: "/graphql", "/upload", then fill the change timeline and start its logger.
  ListenAndServe(std::move(router));
}

}  // namespace taldex::server
