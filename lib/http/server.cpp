#include "http/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "http/connection.h"
#include "http/stream_body.h"

namespace http {

namespace net = boost::asio;
using net::ip::tcp;

namespace detail {

void Connections::Add(const std::shared_ptr<Drainable>& connection) {
  std::lock_guard lock(mutex_);
  entries_[connection.get()] = connection;
}

void Connections::Remove(const Drainable* connection) {
  std::lock_guard lock(mutex_);
  entries_.erase(connection);
}

void Connections::DrainAll() {
  std::lock_guard lock(mutex_);
  for (auto& [key, weak] : entries_)
    if (auto connection = weak.lock()) connection->Drain();
}

void Connections::CutOffAll() {
  std::lock_guard lock(mutex_);
  for (auto& [key, weak] : entries_)
    if (auto connection = weak.lock()) connection->CutOff();
}

}  // namespace detail

namespace {

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
// Pause before accepting again after a failed accept (out of descriptors, say).
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

size_t Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

size_t HandlerThreads(const ServerOptions& options) {
  if (options.handler_threads > 0) return options.handler_threads;
  return std::max(kMinHandlerThreads, kHandlerThreadsPerCore * Cores());
}

size_t StreamHandlerThreads(const ServerOptions& options) {
  return options.stream_handler_threads > 0 ? options.stream_handler_threads : kStreamHandlerThreads;
}

struct ListenAddress {
  std::string host;  // empty: every interface
  uint16_t port = 0;
};

base::Result<ListenAddress> ParseListenAddress(std::string_view address) {
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return base::Fail("missing port in address");
  std::string_view host = address.substr(0, colon);
  std::string_view port_text = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535)
    return base::Fail("invalid port " + std::string(port_text));
  return ListenAddress{std::string(host), static_cast<uint16_t>(port)};
}

}  // namespace

size_t DescriptorsNeeded(const ServerOptions& options) {
  const Limits& limits = options.limits;
  return limits.max_connections + limits.max_refused_connections + HandlerThreads(options) +
         kDescriptorsPerUpload * StreamHandlerThreads(options) + kOtherDescriptors;
}

struct Server::Impl {
  explicit Impl(Router router, ServerOptions options)
      : io_threads(options.io_threads > 0 ? options.io_threads : Cores()),
        loops(MakeLoops(io_threads)),
        accept_strand(net::make_strand(*loops.front())),
        acceptor(accept_strand),
        slot_free(accept_strand),
        handlers(HandlerThreads(options)),
        stream_handlers(StreamHandlerThreads(options)) {
    core.router = std::move(router);
    core.limits = options.limits;
    core.handlers = &handlers;
    core.stream_handlers = &stream_handlers;
    core.plain.SetBound(handlers.size() + options.limits.max_waiting_requests);
    core.streamed.SetBound(stream_handlers.size() + options.limits.max_waiting_streams);
    core.bodies.SetBound(options.limits.max_buffered_body_bytes);
  }

  base::Status Listen(std::string_view address) {
    auto fail = [&](std::string_view step, const boost::system::error_code& ec) {
      acceptor.close();
      return base::Fail("listen tcp " + std::string(address) + ": " + std::string(step) + ": " + ec.message());
    };
    auto parsed = ParseListenAddress(address);
    if (!parsed) return base::Fail("listen tcp " + std::string(address) + ": " + parsed.error().message());
    std::vector<tcp::endpoint> candidates;
    if (parsed->host.empty()) {
      // Every interface: IPv6 and IPv4 on one socket, else IPv4 alone.
      candidates = {tcp::endpoint(tcp::v6(), parsed->port), tcp::endpoint(tcp::v4(), parsed->port)};
    } else {
      boost::system::error_code ec;
      tcp::resolver resolver(*loops.front());
      auto results = resolver.resolve(parsed->host, std::to_string(parsed->port), tcp::resolver::passive, ec);
      if (ec) return fail("lookup", ec);
      for (const auto& entry : results) candidates.push_back(entry.endpoint());
    }
    boost::system::error_code ec;
    for (const tcp::endpoint& endpoint : candidates) {
      acceptor.close();
      ec.clear();
      if (acceptor.open(endpoint.protocol(), ec)) continue;  // no IPv6 here: try the next
      if (parsed->host.empty() && endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(false), ec);
      acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
      if (acceptor.bind(endpoint, ec)) return fail("bind", ec);
      if (acceptor.listen(net::socket_base::max_listen_connections, ec)) return fail("listen", ec);
      return base::Ok();
    }
    return fail("socket", ec);
  }

  static std::vector<std::unique_ptr<net::io_context>> MakeLoops(size_t count) {
    std::vector<std::unique_ptr<net::io_context>> out;
    for (size_t i = 0; i < count; ++i) out.push_back(std::make_unique<net::io_context>(1));
    return out;
  }

  // The loop of the next connection: each in turn.
  net::io_context& NextLoop() { return *loops[next_loop.fetch_add(1) % loops.size()]; }

  // Accept strand: no room for another client, neither served nor refused.
  bool Full() const {
    return open.load() >= core.limits.max_connections && refusing.load() >= core.limits.max_refused_connections;
  }

  net::awaitable<void> AcceptLoop() {
    for (;;) {
      while (Full() && acceptor.is_open()) {
        slot_free.expires_at(net::steady_timer::time_point::max());
        co_await slot_free.async_wait(kNoThrow);
      }
      auto [ec, socket] = co_await acceptor.async_accept(NextLoop(), kNoThrow);
      if (ec) {
        if (!acceptor.is_open()) co_return;
        slot_free.expires_after(kAcceptRetryDelay);
        co_await slot_free.async_wait(kNoThrow);
        continue;
      }
      Spawn(std::move(socket));
    }
  }

  // Accept strand.
  void Spawn(tcp::socket socket) {
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto executor = socket.get_executor();
    if (open.load() < core.limits.max_connections) {
      open.fetch_add(1);
      net::co_spawn(executor, detail::ServeConnection(core, std::move(socket)), [this](std::exception_ptr) {
        net::post(accept_strand, [this] {
          open.fetch_sub(1);
          Ended();
        });
      });
    } else {
      refusing.fetch_add(1);
      net::co_spawn(executor, detail::RefuseConnection(core, std::move(socket)), [this](std::exception_ptr) {
        net::post(accept_strand, [this] {
          refusing.fetch_sub(1);
          Ended();
        });
      });
    }
  }

  // Accept strand: a connection ended; wakes the accept loop and a shutdown.
  void Ended() {
    slot_free.cancel();
    { std::lock_guard lock(ended_mutex); }
    connection_ended.notify_all();
  }

  // Accept strand: takes what waits in the kernel's queue, then closes the
  // listener, so that no client who connected before shutdown is reset:
  // closing a listener resets the connections still queued. Past the bounds
  // the clients are refused (503), however many: the kernel's queue bounds
  // them.
  void StopAccepting() {
    boost::system::error_code ec;
    acceptor.non_blocking(true, ec);
    while (!ec) {
      tcp::socket socket(NextLoop());
      acceptor.accept(socket, ec);
      if (!ec) Spawn(std::move(socket));
    }
    acceptor.close(ec);
    slot_free.cancel();
    {
      std::lock_guard lock(ended_mutex);
      accepting_stopped = true;
    }
    connection_ended.notify_all();
  }

  void Start() {
    std::lock_guard lock(mutex);
    if (started || stopped) return;
    started = true;
    net::co_spawn(accept_strand, AcceptLoop(), [](std::exception_ptr) {});
    for (auto& loop : loops) {
      idle_guards.emplace_back(loop->get_executor());
      threads.emplace_back([&loop = *loop] { loop.run(); });
    }
  }

  void Wait() {
    std::unique_lock lock(mutex);
    stopped_signal.wait(lock, [this] { return stopped; });
  }

  ShutdownReport Shutdown(std::chrono::milliseconds window) {
    const auto deadline = std::chrono::steady_clock::now() + window;
    ShutdownReport report;
    {
      std::lock_guard lock(mutex);
      if (stopped || !started) {
        if (!stopped) StopLocked();
        return report;
      }
    }
    core.draining = true;
    net::post(accept_strand, [this] { StopAccepting(); });
    core.connections.DrainAll();
    {
      // The queue is taken first: until then a quiet server could seem done
      // with the clients it is about to accept.
      std::unique_lock lock(ended_mutex);
      connection_ended.wait_until(lock, deadline, [this] {
        return accepting_stopped && open.load() == 0 && refusing.load() == 0;
      });
    }
    report.cut_off = open.load();
    Stop();
    report.answered = core.answered_while_draining.load();
    report.handlers_running = core.plain.count() + core.streamed.count();
    return report;
  }

  void Stop() {
    std::lock_guard lock(mutex);
    StopLocked();
  }

  void StopLocked() {
    if (stopped) return;
    stopped = true;
    for (auto& loop : loops) loop->stop();
    for (auto& thread : threads) thread.join();
    threads.clear();
    idle_guards.clear();
    // No I/O runs any more: release handlers that wait for body bytes or run
    // on, and let every client see the end.
    core.connections.CutOffAll();
    boost::system::error_code ignored;
    acceptor.close(ignored);
    stopped_signal.notify_all();
  }

  // Declared first, destroyed last: connections that end when the io_context
  // goes still give back what they held.
  detail::ServerCore core;
  size_t io_threads;
  // One event loop per I/O thread. A connection stays on the loop it was
  // given, so its reads, timers and answer never wake another I/O thread and
  // it needs no strand.
  std::vector<std::unique_ptr<net::io_context>> loops;
  std::atomic<size_t> next_loop{0};
  // Keep each loop running while it has no connection.
  std::vector<net::executor_work_guard<net::io_context::executor_type>> idle_guards;
  net::strand<net::io_context::executor_type> accept_strand;
  tcp::acceptor acceptor;
  net::steady_timer slot_free;  // wakes the accept loop when a connection closed
  std::atomic<size_t> open{0};      // connections served
  std::atomic<size_t> refusing{0};  // connections past the bound being refused
  std::mutex mutex;
  std::condition_variable stopped_signal;
  // Apart from mutex, which Stop holds while it joins the I/O threads.
  std::mutex ended_mutex;
  std::condition_variable connection_ended;
  bool accepting_stopped = false;  // under ended_mutex: the listener is closed, its queue taken
  bool started = false;
  bool stopped = false;
  std::vector<std::thread> threads;
  // Declared after io: destroyed first, so handlers still running finish while
  // the io_context (which their completions are posted to) still exists.
  base::ThreadPool handlers;
  base::ThreadPool stream_handlers;
};

Server::Server(Router router, ServerOptions options) : impl_(std::make_unique<Impl>(std::move(router), options)) {}

Server::~Server() { Stop(); }

base::Status Server::Listen(std::string_view address) { return impl_->Listen(address); }

uint16_t Server::port() const {
  boost::system::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void Server::Start() { impl_->Start(); }

void Server::Serve() {
  impl_->Start();
  impl_->Wait();
}

void Server::Stop() { impl_->Stop(); }

ShutdownReport Server::Shutdown(std::chrono::milliseconds window) { return impl_->Shutdown(window); }

size_t Server::open_connections() const { return impl_->open.load(); }

size_t Server::admitted_requests() const { return impl_->core.plain.count() + impl_->core.streamed.count(); }

namespace {

// Admitted requests beyond the pool's threads wait for one.
PoolLoad LoadOf(const base::ThreadPool& pool, const detail::Admission& admission) {
  const size_t admitted = admission.count();
  const size_t busy = std::min(admitted, pool.size());
  return PoolLoad{.threads = pool.size(), .busy = busy, .queued = admitted - busy};
}

}  // namespace

void Server::SetObserver(RequestObserver observer) { impl_->core.observer = std::move(observer); }

PoolLoad Server::plain_pool() const { return LoadOf(impl_->handlers, impl_->core.plain); }

PoolLoad Server::streamed_pool() const { return LoadOf(impl_->stream_handlers, impl_->core.streamed); }

}  // namespace http
