// Routes by exact path, plus one catch-all for every other path.
//
//   http::Router router;
//   router.Handle("/graphql", ServeGraphQL);        // body read whole first
//   router.HandleStreaming("/upload", ServeUpload); // body via request.body_reader
//   router.HandleFallback(ServeExplorer);           // "/" and everything else
//
// Paths compare byte for byte after percent-decoding: "/graphql/" is not
// "/graphql". Without a fallback, unmatched paths get 404 "404 page not found".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http/request.h"
#include "http/response.h"

namespace http {

// Runs on a handler thread, never on an I/O thread, so it may block (on the
// database, say). It fills in response; the layer sends it when it returns.
using Handler = std::function<void(Request& request, Response& response)>;

class Router {
 public:
  struct Route {
    const Handler* handler;
    bool streaming;  // the body is read by the handler through request.body_reader
  };

  // A plain route: the layer reads the whole body (up to the body limit, else
  // 413) before the handler runs. A later registration of a path replaces it.
  void Handle(std::string path, Handler handler);
  // A streamed route: the handler starts once the header is in and pulls the
  // body itself; the body limit does not apply.
  void HandleStreaming(std::string path, Handler handler);
  // The handler for every path without a route of its own (a plain route).
  void HandleFallback(Handler handler);

  // The route for path, or none when nothing matches and there is no fallback.
  std::optional<Route> Find(std::string_view path) const;

 private:
  struct Entry {
    Handler handler;
    bool streaming;
  };
  std::unordered_map<std::string, Entry> exact_;
  std::optional<Handler> fallback_;
};

}  // namespace http
