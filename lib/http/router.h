// Routes by exact path, plus one catch-all for every other path.
//
//   http::Router router;
//   router.Handle("/graphql", ServeGraphQL);        // body read whole first
//   router.HandleStreaming("/upload", ServeUpload); // body via request.body_reader
//   router.HandleFallback(ServeExplorer);           // "/" and everything else
//   router.HandleQuick("/api", Triage);             // answers on the I/O thread or passes on
//
// Paths compare byte for byte after percent-decoding: "/graphql/" is not
// "/graphql". Without a fallback, unmatched paths get 404 "404 page not found".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace http {

// Runs on a handler thread, never on an I/O thread, so it may block (on the
// database, say). It fills in response; the layer sends it when it returns.
using Handler = std::function<void(Request& request, Response& response)>;

// What is left of a request once a quick handler passed it on; runs on a
// handler thread like a Handler, with the same request and response.
using Continuation = std::move_only_function<void(Request& request, Response& response)>;

// Runs on the I/O thread that read the request, once its whole body is in, so
// it must never block: no database, no locks held long, bounded work. It
// either fills in response and returns an empty Continuation (the answer is
// sent at once, without a thread hand-off, a deadline timer or a watch of the
// client), or returns the rest of the work, keeping what it already decoded,
// for a handler thread. request.context is not cancellable while it runs.
using QuickHandler = std::function<Continuation(Request& request, Response& response)>;

class Router {
 public:
  struct Route {
    const Handler* handler;  // null on a quick route
    bool streaming;          // the body is read by the handler through request.body_reader
    const QuickHandler* quick = nullptr;
  };

  // A plain route: the layer reads the whole body (up to the body limit, else
  // 413) before the handler runs. A later registration of a path replaces it.
  void Handle(std::string path, Handler handler);
  // A streamed route: the handler starts once the header is in and pulls the
  // body itself; the body limit does not apply.
  void HandleStreaming(std::string path, Handler handler);
  // A plain route whose requests meet quick first, on the I/O thread.
  void HandleQuick(std::string path, QuickHandler quick);
  // The handler for every path without a route of its own (a plain route).
  void HandleFallback(Handler handler);

  // The route for path, or none when nothing matches and there is no fallback.
  std::optional<Route> Find(std::string_view path) const;
  // The exact paths that have a route, in no particular order.
  std::vector<std::string> Paths() const;

 private:
  struct Entry {
    Handler handler;
    bool streaming;
    QuickHandler quick;
  };
  std::unordered_map<std::string, Entry> exact_;
  std::optional<Handler> fallback_;
};

}  // namespace http
