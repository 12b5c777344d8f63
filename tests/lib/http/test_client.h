// A blocking HTTP client over a real socket, for tests of the server: sends raw
// bytes and reads answers with Beast's parser, keeping the connection open.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace http::testing {

// Every blocking read or write gives up after this long, so a broken server
// fails the test instead of hanging it. Not a measure of speed.
inline constexpr int kGuardSeconds = 20;

struct Answer {
  int status = 0;
  std::string body;
  boost::beast::http::response<boost::beast::http::string_body> message;
  std::string Field(std::string_view name) const {
    auto it = message.find(name);
    return it == message.end() ? "" : std::string(it->value());
  }
};

class Client {
 public:
  explicit Client(uint16_t port) : socket_(io_), guarded_{socket_} {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    timeval guard{kGuardSeconds, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
  }

  // false when the server already closed (or reset) the connection.
  bool Send(std::string_view bytes) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
    return !ec;
  }

  // The next answer; none when the connection ended first.
  std::optional<Answer> Read(bool head_request = false) {
    boost::beast::http::response_parser<boost::beast::http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(head_request);
    boost::system::error_code ec;
    boost::beast::http::read(guarded_, buffer_, parser, ec);
    if (ec) return std::nullopt;
    Answer answer;
    answer.message = parser.release();
    answer.status = static_cast<int>(answer.message.result_int());
    answer.body = answer.message.body();
    return answer;
  }

  // Reads the status line and header of an interim or final answer as text,
  // up to the blank line.
  std::string ReadHeadText() {
    for (;;) {
      std::string_view seen(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      if (size_t end = seen.find("\r\n\r\n"); end != std::string_view::npos) {
        std::string text(seen.substr(0, end + 4));
        buffer_.consume(end + 4);
        return text;
      }
      boost::system::error_code ec;
      size_t n = guarded_.read_some(buffer_.prepare(4096), ec);
      if (ec) return "";
      buffer_.commit(n);
    }
  }

  // True when the server closed the connection: the next read sees its end.
  bool ClosedByServer() {
    auto ec = ReadOneByte();
    return ec && (*ec == boost::asio::error::eof || *ec == boost::asio::error::connection_reset);
  }

  // True when the server ended the connection in an orderly way (a FIN, no
  // reset) with nothing more to read.
  bool EndedByServer() {
    auto ec = ReadOneByte();
    return ec && *ec == boost::asio::error::eof;
  }

  // True when the server closed the connection with a reset.
  bool ResetByServer() {
    auto ec = ReadOneByte();
    return ec && *ec == boost::asio::error::connection_reset;
  }

  // Whether bytes (or the end) arrive within wait_ms; for checks that
  // something does NOT happen, which can only pass falsely, never fail falsely.
  bool Readable(int wait_ms) {
    pollfd fd{socket_.native_handle(), POLLIN, 0};
    return buffer_.size() > 0 || poll(&fd, 1, wait_ms) > 0;
  }

  void Close() { socket_.close(); }
  // Ends the sending side only (a FIN): the request is complete, the answer is
  // still awaited, as `nc -N` does.
  void HalfClose() {
    boost::system::error_code ignored;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  }
  // Closes with a reset instead of a FIN: a client that is gone for sure.
  void Reset() {
    linger now{1, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket_.close();
  }
  uint16_t local_port() const { return socket_.local_endpoint().port(); }

 private:
  // The socket as Beast's reads see it: each read waits at most the guard
  // (SO_RCVTIMEO would not do: Asio polls again without a limit after it).
  struct GuardedStream {
    boost::asio::ip::tcp::socket& socket;
    using executor_type = boost::asio::ip::tcp::socket::executor_type;
    executor_type get_executor() { return socket.get_executor(); }
    template <class Buffers>
    size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
      pollfd fd{socket.native_handle(), POLLIN, 0};
      if (poll(&fd, 1, kGuardSeconds * 1000) <= 0) {
        ec = boost::asio::error::timed_out;
        return 0;
      }
      return socket.read_some(buffers, ec);
    }
    template <class Buffers>
    size_t read_some(const Buffers& buffers) {
      boost::system::error_code ec;
      size_t n = read_some(buffers, ec);
      if (ec) throw boost::system::system_error(ec);
      return n;
    }
  };

  // The error that ends the next one-byte read; none when a byte came.
  std::optional<boost::system::error_code> ReadOneByte() {
    if (buffer_.size() > 0) return std::nullopt;
    char byte;
    boost::system::error_code ec;
    size_t n = guarded_.read_some(boost::asio::buffer(&byte, 1), ec);
    if (n > 0) return std::nullopt;
    return ec;
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  GuardedStream guarded_;
  boost::beast::flat_buffer buffer_;
};

// Whether a connection to port is accepted at all.
inline bool Connects(uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

// "GET /path HTTP/1.1" with Host and the given extra lines (each ending in CRLF).
inline std::string Get(std::string_view path, std::string_view extra = "") {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extra) + "\r\n";
}

inline std::string Post(std::string_view path, std::string_view body, std::string_view extra = "") {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: test\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + std::string(extra) + "\r\n" + std::string(body);
}

}  // namespace http::testing
