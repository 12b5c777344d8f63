// readmix_proxy: a TCP proxy in front of the database that counts the commands
// going through it, so that both servers of the read benchmark are counted the
// same way, on the wire, whatever their drivers report.
//
// Every message a client sends is read whole (the 16-byte MongoDB message
// header gives its length), counted under its command's name and passed on
// unchanged; answers flow back untouched. The command's name is the first key
// of the body document: section 0 of an OP_MSG, or the query of a legacy
// OP_QUERY (the drivers' first handshake). Compressed messages count as
// "(compressed)"; the proxy offers no compression, so drivers send none.
//
// Usage: readmix_proxy --to HOST:PORT [--threads 4]
// Listens on two free loopback ports and prints "PORT <proxy> STATS <stats>":
// a connection to the stats port gets the counts so far as one JSON object,
// {"find": 12, "getMore": 3, ...}, and is closed. Runs until it is killed or
// standard input closes.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
using net::ip::tcp;

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
constexpr int32_t kOpQuery = 2004;
constexpr int32_t kOpCompressed = 2012;
constexpr int32_t kOpMsg = 2013;
constexpr size_t kHeaderSize = 16;
// MongoDB's own ceiling on a message (maxMessageSizeBytes).
constexpr int32_t kMaxMessage = 48'000'000;

class Counts {
 public:
  void Add(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++counts_[name];
  }
  std::string Json() {
    std::lock_guard lock(mutex_);
    boost::json::object out;
    for (const auto& [name, count] : counts_) out[name] = count;
    return boost::json::serialize(out);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, uint64_t> counts_;
};

int32_t ReadInt32(const uint8_t* at) {
  int32_t value = 0;
  std::memcpy(&value, at, sizeof value);  // the wire is little-endian, as this machine
  return value;
}

// The first key of the BSON document at doc, or "" when it does not fit.
std::string FirstKey(const uint8_t* doc, size_t available) {
  if (available < 6) return "";
  const size_t length = static_cast<size_t>(ReadInt32(doc));
  if (length > available || length < 6) return "";
  const auto* key = reinterpret_cast<const char*>(doc + 5);  // past the length and the element's type
  return std::string(key, strnlen(key, length - 5));
}

// The command a client message carries; body is the message past its header.
std::string CommandName(int32_t op, const std::vector<uint8_t>& body) {
  if (op == kOpCompressed) return "(compressed)";
  if (op == kOpMsg) {
    size_t at = 4;  // flag bits
    while (at < body.size()) {
      const uint8_t kind = body[at++];
      if (kind == 0) return FirstKey(body.data() + at, body.size() - at);
      if (kind != 1 || at + 4 > body.size()) break;
      at += static_cast<size_t>(ReadInt32(body.data() + at));  // a document sequence
    }
    return "(unreadable)";
  }
  if (op == kOpQuery) {
    size_t at = 4;  // flags
    while (at < body.size() && body[at] != 0) ++at;  // the collection's name
    at += 1 + 8;                                      // its end, skip and return counts
    if (at < body.size()) return FirstKey(body.data() + at, body.size() - at);
  }
  return "(op " + std::to_string(op) + ")";
}

// Client to database: message by message, each counted.
net::awaitable<void> Forward(tcp::socket& from, tcp::socket& to, Counts& counts) {
  std::array<uint8_t, kHeaderSize> header{};
  std::vector<uint8_t> body;
  for (;;) {
    auto [read_header, n] = co_await net::async_read(from, net::buffer(header), kNoThrow);
    if (read_header) break;
    const int32_t length = ReadInt32(header.data());
    if (length < static_cast<int32_t>(kHeaderSize) || length > kMaxMessage) break;
    body.resize(static_cast<size_t>(length) - kHeaderSize);
    auto [read_body, m] = co_await net::async_read(from, net::buffer(body), kNoThrow);
    if (read_body) break;
    counts.Add(CommandName(ReadInt32(header.data() + 12), body));
    const std::array<net::const_buffer, 2> message{net::buffer(header), net::buffer(body)};
    auto [written, w] = co_await net::async_write(to, message, kNoThrow);
    if (written) break;
  }
  boost::system::error_code ignored;
  to.shutdown(tcp::socket::shutdown_send, ignored);
}

// Database to client: bytes as they come.
net::awaitable<void> Pipe(tcp::socket& from, tcp::socket& to) {
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    auto [read, n] = co_await from.async_read_some(net::buffer(buffer), kNoThrow);
    if (read) break;
    auto [written, w] = co_await net::async_write(to, net::buffer(buffer.data(), n), kNoThrow);
    if (written) break;
  }
  boost::system::error_code ignored;
  to.shutdown(tcp::socket::shutdown_send, ignored);
}

net::awaitable<void> Serve(tcp::socket client, tcp::endpoint database, Counts& counts) {
  auto server = std::make_shared<tcp::socket>(client.get_executor());
  auto [connected] = co_await server->async_connect(database, kNoThrow);
  if (connected) co_return;
  client.set_option(tcp::no_delay(true));
  server->set_option(tcp::no_delay(true));
  auto shared_client = std::make_shared<tcp::socket>(std::move(client));
  // Answers run beside the requests; both halves keep the sockets alive.
  net::co_spawn(shared_client->get_executor(),
                [shared_client, server]() -> net::awaitable<void> { co_await Pipe(*server, *shared_client); },
                net::detached);
  co_await Forward(*shared_client, *server, counts);
}

net::awaitable<void> AcceptClients(tcp::acceptor& acceptor, tcp::endpoint database, Counts& counts) {
  for (;;) {
    auto [failed, socket] = co_await acceptor.async_accept(net::make_strand(acceptor.get_executor()), kNoThrow);
    if (failed) continue;
    auto executor = socket.get_executor();
    net::co_spawn(executor, Serve(std::move(socket), database, counts), net::detached);
  }
}

net::awaitable<void> AnswerStats(tcp::acceptor& acceptor, Counts& counts) {
  for (;;) {
    auto [failed, socket] = co_await acceptor.async_accept(kNoThrow);
    if (failed) continue;
    const std::string text = counts.Json() + "\n";
    co_await net::async_write(socket, net::buffer(text), kNoThrow);
  }
}

struct Options {
  std::string host;
  std::string port;
  unsigned threads = 4;
};

bool ParseCommandLine(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--to" && value.rfind(':') != std::string::npos) {
      options.host = value.substr(0, value.rfind(':'));
      options.port = value.substr(value.rfind(':') + 1);
    } else if (flag == "--threads") {
      options.threads = static_cast<unsigned>(std::max(1, std::atoi(value.c_str())));
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options.host.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseCommandLine(argc, argv, options)) {
    std::cerr << "usage: readmix_proxy --to HOST:PORT [--threads N]\n";
    return 2;
  }
  net::io_context io(static_cast<int>(options.threads));
  boost::system::error_code failed;
  auto resolved = tcp::resolver(io).resolve(options.host, options.port, failed);
  if (failed || resolved.empty()) {
    std::cerr << "readmix_proxy: cannot resolve " << options.host << ":" << options.port << "\n";
    return 1;
  }
  const tcp::endpoint database = *resolved.begin();
  const tcp::endpoint loopback(net::ip::address_v4::loopback(), 0);
  tcp::acceptor proxy(io, loopback), stats(io, loopback);
  Counts counts;
  net::co_spawn(io, AcceptClients(proxy, database, counts), net::detached);
  net::co_spawn(io, AnswerStats(stats, counts), net::detached);
  std::cout << "PORT " << proxy.local_endpoint().port() << " STATS " << stats.local_endpoint().port() << std::endl;

  std::vector<std::thread> threads;
  for (unsigned t = 0; t < options.threads; ++t) threads.emplace_back([&io] { io.run(); });
  for (std::string line; std::getline(std::cin, line);) {
  }
  io.stop();
  for (std::thread& thread : threads) thread.join();
  return 0;
}
