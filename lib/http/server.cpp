#include "http/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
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

void StreamRegistry::Add(StreamBody* body) {
  std::lock_guard lock(mutex_);
  bodies_.insert(body);
}

void StreamRegistry::Remove(StreamBody* body) {
  std::lock_guard lock(mutex_);
  bodies_.erase(body);
}

void StreamRegistry::AbortAll() {
  std::lock_guard lock(mutex_);
  for (StreamBody* body : bodies_) body->Abort();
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

struct Server::Impl {
  explicit Impl(Router router, ServerOptions options)
      : io_threads(options.io_threads > 0 ? options.io_threads : Cores()),
        io(static_cast<int>(io_threads)),
        accept_strand(net::make_strand(io)),
        acceptor(accept_strand),
        slot_free(accept_strand),
        handlers(HandlerThreads(options)) {
    core.router = std::move(router);
    core.limits = options.limits;
    core.handlers = &handlers;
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
      tcp::resolver resolver(io);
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

  net::awaitable<void> AcceptLoop() {
    for (;;) {
      while (open.load() >= core.limits.max_connections) {
        slot_free.expires_at(net::steady_timer::time_point::max());
        co_await slot_free.async_wait(kNoThrow);
      }
      auto [ec, socket] = co_await acceptor.async_accept(net::make_strand(io), kNoThrow);
      if (ec) {
        if (!acceptor.is_open()) co_return;
        slot_free.expires_after(kAcceptRetryDelay);
        co_await slot_free.async_wait(kNoThrow);
        continue;
      }
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      open.fetch_add(1);
      auto executor = socket.get_executor();
      net::co_spawn(executor, detail::ServeConnection(core, std::move(socket)), [this](std::exception_ptr) {
        net::post(accept_strand, [this] {
          open.fetch_sub(1);
          slot_free.cancel();
        });
      });
    }
  }

  void Start() {
    std::lock_guard lock(mutex);
    if (started || stopped) return;
    started = true;
    net::co_spawn(accept_strand, AcceptLoop(), [](std::exception_ptr) {});
    for (size_t i = 0; i < io_threads; ++i) threads.emplace_back([this] { io.run(); });
  }

  void Wait() {
    std::unique_lock lock(mutex);
    stopped_signal.wait(lock, [this] { return stopped; });
  }

  void Stop() {
    std::lock_guard lock(mutex);
    if (stopped) return;
    stopped = true;
    io.stop();
    for (auto& thread : threads) thread.join();
    threads.clear();
    // No I/O runs any more: release handlers that wait for body bytes.
    core.streams.AbortAll();
    boost::system::error_code ignored;
    acceptor.close(ignored);
    stopped_signal.notify_all();
  }

  size_t io_threads;
  net::io_context io;
  net::strand<net::io_context::executor_type> accept_strand;
  tcp::acceptor acceptor;
  net::steady_timer slot_free;  // wakes the accept loop when a connection closed
  std::atomic<size_t> open{0};
  detail::ServerCore core;
  // Declared after io: destroyed first, so handlers still running finish while
  // the io_context (which their completions are posted to) still exists.
  base::ThreadPool handlers;
  std::mutex mutex;
  std::condition_variable stopped_signal;
  bool started = false;
  bool stopped = false;
  std::vector<std::thread> threads;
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

size_t Server::open_connections() const { return impl_->open.load(); }

}  // namespace http
