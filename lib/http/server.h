// The HTTP/1.1 server: a listener, keep-alive connections, and handlers run in
// parallel on a pool apart from the I/O threads.
//
// I/O runs on one io_context with one thread per core; each connection is a
// coroutine on its own strand. Each request's handler runs as a task of the
// handler pool, so a handler that blocks (on the database, say) never stalls
// I/O. Requests of one connection are answered one after another, in order.
//
// The layer answers by itself: 400 for malformed HTTP, 431 for a header above
// the header limit, 413 for a plain route's body above the body limit, 404
// when no route matches; each of these closes the connection. Connections that
// stay silent past the idle timeout, or take longer than the read timeout to
// send a request, are closed. A handler that throws gets its client a 500.
//
//   http::Router router;
//   router.HandleFallback([](http::Request& req, http::Response& res) { ... });
//   http::Server server(std::move(router));
//   if (auto s = server.Listen(":17000"); !s) base::Fatal(s.error().message());
//   server.Serve();  // blocks
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "http/limits.h"
#include "http/router.h"

namespace http {

struct ServerOptions {
  Limits limits;
  size_t io_threads = 0;       // 0: one per core
  size_t handler_threads = 0;  // 0: kHandlerThreadsPerCore per core, at least kMinHandlerThreads
};

// Handlers mostly wait (on the database, the object store), so the pool is
// wider than the machine.
inline constexpr size_t kHandlerThreadsPerCore = 4;
inline constexpr size_t kMinHandlerThreads = 16;

class Server {
 public:
  explicit Server(Router router, ServerOptions options = {});
  ~Server();  // stops and waits for running handlers
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens. address is "host:port"; ":port" means every interface
  // (IPv6 and IPv4); port 0 picks a free port. The error's text names the
  // address and the cause, e.g.
  //   "listen tcp :17000: bind: Address already in use".
  base::Status Listen(std::string_view address);
  // The bound port, after Listen.
  uint16_t port() const;

  // Starts the I/O threads and returns; Serve blocks until Stop instead.
  void Start();
  void Serve();
  // Stops accepting, closes every connection, fails pending body reads with
  // kServerStopped and waits for the I/O threads. Safe to call more than once
  // and from any thread but a handler's.
  void Stop();

  // Connections open right now (for tests and monitoring).
  size_t open_connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
