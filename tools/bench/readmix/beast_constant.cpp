// readmix_beast: the smallest HTTP server Boost.Beast makes, as the limit of
// our HTTP layer. One io_context with one thread per core (as our server's I/O),
// a coroutine per keep-alive connection, and the same answer to every request:
// status 200 and the constant JSON body of { __typename }, written on the
// thread that read the request.
//
// Usage: readmix_beast [--threads N]
// Prints "PORT <port>" (a free loopback port) once it serves, and stops when
// standard input closes.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using net::ip::tcp;

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
constexpr std::string_view kBody = R"({"data":{"__typename":"Query"}})";

net::awaitable<void> Session(beast::tcp_stream stream) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request<http::string_body> request;
    auto [read, n] = co_await http::async_read(stream, buffer, request, kNoThrow);
    if (read) break;
    http::response<http::string_body> response(http::status::ok, request.version());
    response.set(http::field::content_type, "application/json");
    response.keep_alive(request.keep_alive());
    response.body() = kBody;
    response.prepare_payload();
    auto [written, w] = co_await http::async_write(stream, response, kNoThrow);
    if (written || !response.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

net::awaitable<void> Accept(tcp::acceptor& acceptor) {
  for (;;) {
    auto [failed, socket] = co_await acceptor.async_accept(net::make_strand(acceptor.get_executor()), kNoThrow);
    if (failed) continue;
    socket.set_option(tcp::no_delay(true));
    auto executor = socket.get_executor();
    net::co_spawn(executor, Session(beast::tcp_stream(std::move(socket))), net::detached);
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (argc == 3 && std::string_view(argv[1]) == "--threads") threads = std::max(1, std::atoi(argv[2]));
  else if (argc != 1) {
    std::cerr << "usage: readmix_beast [--threads N]\n";
    return 2;
  }
  net::io_context io(static_cast<int>(threads));
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  net::co_spawn(io, Accept(acceptor), net::detached);
  std::cout << "PORT " << acceptor.local_endpoint().port() << std::endl;

  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back([&io] { io.run(); });
  for (std::string line; std::getline(std::cin, line);) {
  }
  io.stop();
  for (std::thread& thread : pool) thread.join();
  return 0;
}
