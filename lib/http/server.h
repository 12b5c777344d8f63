// The HTTP/1.1 server: a listener, keep-alive connections, and handlers run in
// parallel on pools apart from the I/O threads.
//
// I/O runs on one event loop per I/O thread (one per core); each connection is
// a coroutine on one of them, given in turn, and stays there. Each request's handler runs as a task of a
// handler pool, so a handler that blocks (on the database, say) never stalls
// I/O. Streamed routes (uploads, whose handlers wait for the client's bytes)
// have a pool of their own, so slow bodies never hold the threads of plain
// routes. A quick route (Router::HandleQuick) first meets its quick handler on
// the I/O thread, which answers what cannot block there and passes the rest
// on to the handler pool. Requests of one connection are answered one after
// another, in order.
//
// The layer answers by itself: 400 for malformed HTTP (a body shorter than its
// Content-Length included), 408 for a body that stops arriving, 431 for a
// header above the header limit, 413 for a plain route's body above the body
// limit, 503 when a handler pool is full (on a quick route only once its
// quick handler passed the request on), when the memory for waiting bodies
// is spent, or when the connection bound is reached, and 404 when no route
// matches; each closes the connection, but for 404 and a full plain pool met
// once the body was read. Connections that stay silent past the idle timeout,
// or take longer than the read timeout to send a request header, are closed.
// Every request has an overall deadline that cancels its context. A complete
// request is answered even when its client has ended its side of the
// connection; a reset cancels it. A handler that throws gets its client a 500.
// limits.h has every figure.
//
//   http::Router router;
//   router.HandleFallback([](http::Request& req, http::Response& res) { ... });
//   http::Server server(std::move(router));
//   if (auto s = server.Listen(":17000"); !s) base::Fatal(s.error().message());
//   server.Serve();  // blocks
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "http/limits.h"
#include "http/observer.h"
#include "http/router.h"

namespace http {

struct ServerOptions {
  Limits limits;
  size_t io_threads = 0;       // 0: one per core
  size_t handler_threads = 0;  // 0: kHandlerThreadsPerCore per core, at least kMinHandlerThreads
  size_t stream_handler_threads = 0;  // 0: kStreamHandlerThreads
};

// How busy one pool of handler threads is.
struct PoolLoad {
  size_t threads = 0;  // threads of the pool
  size_t busy = 0;     // threads running a handler
  size_t queued = 0;   // admitted requests waiting for a thread
};

// Handlers mostly wait (on the database, the object store), so the pool is
// wider than the machine.
inline constexpr size_t kHandlerThreadsPerCore = 4;
inline constexpr size_t kMinHandlerThreads = 16;

// Descriptors the process needs besides its connections: the database pool
// (up to 100 connections), the listener, the event loop, the log and slack.
inline constexpr size_t kOtherDescriptors = 256;
// An upload may hold a temporary file and a connection to the object store.
inline constexpr size_t kDescriptorsPerUpload = 2;

// The open files a server with these options may need at once: its
// connections at both bounds, each handler's connection to a peer, each
// upload's temporary file and object-store connection, and kOtherDescriptors.
size_t DescriptorsNeeded(const ServerOptions& options);

// What a shutdown did.
struct ShutdownReport {
  size_t answered = 0;          // answers sent after it began
  size_t cut_off = 0;           // connections still busy at the end of the window, closed unanswered
  size_t handlers_running = 0;  // handlers still running then; their threads are left to finish
};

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

  // From now on observer is told of every finished request (observer.h).
  // Call it before Start or Serve.
  void SetObserver(RequestObserver observer);

  // Starts the I/O threads and returns; Serve blocks until Stop instead.
  void Start();
  void Serve();
  // Stops accepting, closes every connection, fails pending body reads with
  // kServerStopped, cancels the contexts of running handlers and waits for the
  // I/O threads. Safe to call more than once and from any thread but a
  // handler's.
  void Stop();
  // The orderly end: stops accepting (clients already in the kernel's queue
  // are still taken), lets the requests in progress arrive and be answered,
  // each answer closing its connection, and closes idle connections after the
  // shutdown grace. Whatever is still busy when window ends is cut off as
  // Stop does. Returns once every connection closed or the window ended; then
  // the server is stopped.
  ShutdownReport Shutdown(std::chrono::milliseconds window = kShutdownTimeout);

  // Connections open right now, not counting those being refused (for tests
  // and monitoring).
  size_t open_connections() const;
  // Requests whose handler runs or waits for a thread (for tests and monitoring).
  size_t admitted_requests() const;
  // The pools of plain and of streamed routes (for monitoring).
  PoolLoad plain_pool() const;
  PoolLoad streamed_pool() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
