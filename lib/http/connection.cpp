#include "http/connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>

#include "base/log.h"
#include "base/time.h"
#include "http/io_errors.h"
#include "http/stream_body.h"
#include "http/target.h"

namespace http::detail {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using net::ip::tcp;
using namespace net::experimental::awaitable_operators;

namespace {

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
// Reads of the connection between requests take at most this much at once.
constexpr size_t kReadSize = 16 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

using HeaderParser = bhttp::request_parser<bhttp::empty_body>;
using StringParser = bhttp::request_parser<bhttp::string_body>;

// Runs work on the handler pool and resumes the calling coroutine on its own
// executor when it is done. The I/O thread stays free meanwhile.
template <class Work>
net::awaitable<void> RunOnPool(base::ThreadPool& pool, Work& work) {
  co_await net::async_initiate<decltype(net::use_awaitable), void()>(
      [&pool, &work](auto handler) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        pool.Post([shared, &work] {
          work();
          net::post(std::move(*shared));
        });
      },
      net::use_awaitable);
}

std::string RemoteAddress(const tcp::socket& socket) {
  boost::system::error_code ec;
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return "";
  std::string host = peer.address().to_string();
  if (peer.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(peer.port());
}

bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsFieldName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
}

// Line breaks or NUL in a value would let it forge fields or a whole answer.
std::string SafeFieldValue(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return out;
}

// Fields that the layer writes itself, because they frame the message.
bool IsFramingField(std::string_view name) {
  return EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding") ||
         EqualsIgnoreCase(name, "Connection");
}

bool BodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

template <class Message>
bool ExpectsContinue(const Message& header) {
  auto expect = header.find(bhttp::field::expect);
  return header.version() >= 11 && expect != header.end() && EqualsIgnoreCase(expect->value(), "100-continue");
}

void HandleNotFound(Request&, Response& response) { response.PlainError(404, "404 page not found"); }

class Connection {
 public:
  Connection(ServerCore& core, tcp::socket socket)
      : core_(core), remote_(RemoteAddress(socket)), stream_(std::move(socket)) {}

  net::awaitable<void> Run() {
    bool first = true;
    for (;;) {
      if (!co_await AwaitRequest(first)) co_return;
      first = false;
      switch (co_await ServeOne()) {
        case Next::kKeepAlive: break;
        case Next::kCloseAfterAnswer: co_await Linger(); co_return;
        case Next::kDrop: co_return;
      }
    }
  }

 private:
  enum class Next { kKeepAlive, kCloseAfterAnswer, kDrop };

  // Waits for the first byte of the next request: a new connection gets the
  // read timeout, a kept-alive one the idle timeout.
  net::awaitable<bool> AwaitRequest(bool first) {
    if (buffer_.size() > 0) co_return true;
    stream_.expires_after(first ? core_.limits.read_timeout : core_.limits.idle_timeout);
    auto [ec, n] = co_await stream_.async_read_some(buffer_.prepare(kReadSize), kNoThrow);
    if (ec) co_return false;
    buffer_.commit(n);
    co_return true;
  }

  net::awaitable<Next> ServeOne() {
    auto deadline = std::chrono::steady_clock::now() + core_.limits.read_timeout;
    stream_.expires_at(deadline);
    HeaderParser head;
    head.header_limit(static_cast<uint32_t>(core_.limits.max_header_bytes));
    head.body_limit(boost::none);  // checked per route below
    auto [ec, n] = co_await bhttp::async_read_header(stream_, buffer_, head, kNoThrow);
    if (ec == bhttp::error::header_limit) co_return co_await Refuse(431, "431 Request Header Fields Too Large");
    if (IsProtocolError(ec)) co_return co_await Refuse(400, "400 Bad Request");
    if (ec) co_return Next::kDrop;

    Request request;
    if (!FillRequest(head.get(), request)) co_return co_await Refuse(400, "400 Bad Request");
    auto route = core_.router.Find(request.path);
    static const Handler kNotFound = HandleNotFound;
    const Handler& handler = route ? *route->handler : kNotFound;
    bool keep_alive = head.get().keep_alive();
    bool is_head = head.get().method() == bhttp::verb::head;
    if (route && route->streaming) co_return co_await ServeStreamed(head, request, handler, keep_alive, is_head);

    StringParser parser(std::move(head));
    parser.body_limit(core_.limits.max_body_bytes);
    if (auto length = parser.content_length(); length && *length > core_.limits.max_body_bytes)
      co_return co_await Refuse(413, "413 Request Entity Too Large");
    if (!parser.is_done()) {
      if (ExpectsContinue(parser.get()) && !co_await WriteContinue(deadline)) co_return Next::kDrop;
      auto [body_ec, m] = co_await bhttp::async_read(stream_, buffer_, parser, kNoThrow);
      if (body_ec == bhttp::error::body_limit) co_return co_await Refuse(413, "413 Request Entity Too Large");
      if (IsProtocolError(body_ec)) co_return co_await Refuse(400, "400 Bad Request");
      if (body_ec) co_return Next::kDrop;
    }
    stream_.expires_never();
    request.body = std::move(parser.get().body());

    auto cancel = std::make_shared<base::CancelSource>();
    request.context = base::Context().WithCancel(cancel);
    Response response;
    co_await (RunHandler(handler, request, response) || WatchPeer(*cancel, nullptr));
    if (cancel->cancelled()) co_return Next::kDrop;  // nobody left to answer
    keep_alive = keep_alive && !response.close_connection;
    co_return co_await WriteResponse(response, request.version, is_head, keep_alive);
  }

  net::awaitable<Next> ServeStreamed(HeaderParser& head, Request& request, const Handler& handler, bool keep_alive,
                                     bool is_head) {
    bool expect_continue = ExpectsContinue(head.get());
    BodyParser parser(std::move(head));
    parser.body_limit(boost::none);  // the handler decides how much it takes
    stream_.expires_never();
    auto cancel = std::make_shared<base::CancelSource>();
    request.context = base::Context().WithCancel(cancel);
    auto body = std::make_shared<StreamBody>(stream_, buffer_, parser, core_.limits, cancel, expect_continue);
    request.body_reader = body.get();
    core_.streams.Add(body.get());
    Response response;
    co_await (RunHandler(handler, request, response) || WatchPeer(*cancel, body.get()));
    core_.streams.Remove(body.get());
    if (body->connection_lost() || cancel->cancelled()) co_return Next::kDrop;
    // A body not read to its end leaves the connection unusable for more requests.
    keep_alive = keep_alive && body->done() && !response.close_connection;
    co_return co_await WriteResponse(response, request.version, is_head, keep_alive);
  }

  bool FillRequest(const HeaderParser::value_type& header, Request& request) {
    request.method = std::string(header.method_string());
    request.target = std::string(header.target());
    request.version = header.version();
    auto target = ParseTarget(request.target);
    if (!target) return false;
    request.path = std::move(target->path);
    request.query = std::move(target->query);
    for (const auto& field : header) request.headers.Add(field.name_string(), field.value());
    // HTTP/1.1 requires Host; without it the request is malformed.
    if (request.version >= 11 && !request.headers.Has("Host")) return false;
    for (std::string_view value : request.headers.GetAll("Cookie"))
      for (auto& pair : ParseCookieHeader(value)) request.cookies.push_back(std::move(pair));
    request.remote_address = remote_;
    return true;
  }

  net::awaitable<void> RunHandler(const Handler& handler, Request& request, Response& response) {
    auto work = [&] {
      try {
        handler(request, response);
      } catch (const std::exception& failure) {
        base::Log("http: handler for", request.path, "failed:", failure.what());
        response = Response();
        response.PlainError(500, "500 Internal Server Error");
      } catch (...) {
        base::Log("http: handler for", request.path, "failed");
        response = Response();
        response.PlainError(500, "500 Internal Server Error");
      }
    };
    co_await RunOnPool(*core_.handlers, work);
  }

  // While a handler runs, notices a client that goes away and fires the
  // request's cancellation. Bytes of a next request that arrive meanwhile are
  // kept. On a streamed route the watch starts once the body has ended, since
  // until then the handler's reads notice it.
  net::awaitable<void> WatchPeer(base::CancelSource& cancel, StreamBody* body) {
    if (body) {
      co_await body->WaitEnded();
      if (!body->done()) co_return;
    }
    size_t room_limit = core_.limits.max_header_bytes + kReadSize;
    while (buffer_.size() < room_limit) {
      size_t room = std::min(kReadSize, room_limit - buffer_.size());
      auto [ec, n] = co_await stream_.socket().async_read_some(buffer_.prepare(room), kNoThrow);
      if (ec == net::error::operation_aborted) co_return;
      if (ec) {
        cancel.Cancel();
        co_return;
      }
      buffer_.commit(n);
    }
  }

  net::awaitable<bool> WriteContinue(std::chrono::steady_clock::time_point read_deadline) {
    stream_.expires_after(core_.limits.write_timeout);
    auto [ec, n] = co_await net::async_write(stream_, net::buffer(kContinue), kNoThrow);
    stream_.expires_at(read_deadline);
    co_return !ec;
  }

  // An answer of the layer itself; the connection closes after it, since what
  // follows in the stream cannot be trusted.
  net::awaitable<Next> Refuse(int status, std::string_view text) {
    Response response;
    response.PlainError(status, text);
    co_return co_await WriteResponse(response, 11, false, false);
  }

  net::awaitable<Next> WriteResponse(const Response& response, unsigned version, bool is_head, bool keep_alive) {
    int status = response.status >= 100 && response.status <= 999 ? response.status : 500;
    bhttp::response<bhttp::string_body> out;
    out.version(version >= 11 ? 11 : 10);
    out.result(static_cast<unsigned>(status));
    for (const auto& [name, value] : response.headers.fields())
      if (IsFieldName(name) && !IsFramingField(name)) out.insert(name, SafeFieldValue(value));
    if (out.find(bhttp::field::date) == out.end()) out.set(bhttp::field::date, FormatHTTPDate(base::NowUTC()));
    bool with_body = BodyAllowed(status);
    if (with_body && !response.body.empty() && out.find(bhttp::field::content_type) == out.end())
      out.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    out.keep_alive(keep_alive);
    stream_.expires_after(core_.limits.write_timeout);
    beast::error_code ec;
    if (is_head || !with_body) {
      if (with_body) out.content_length(response.body.size());
      bhttp::response_serializer<bhttp::string_body> serializer(out);
      std::tie(ec, std::ignore) = co_await bhttp::async_write_header(stream_, serializer, kNoThrow);
    } else {
      out.body() = response.body;
      out.prepare_payload();
      std::tie(ec, std::ignore) = co_await bhttp::async_write(stream_, out, kNoThrow);
    }
    stream_.expires_never();
    if (ec) co_return Next::kDrop;
    co_return keep_alive ? Next::kKeepAlive : Next::kCloseAfterAnswer;
  }

  // Closes after an answer without losing it: a client still sending (a body
  // the server refused) would otherwise get a reset instead of the answer. The
  // sending side shuts first, then what arrives is dropped until the client
  // closes or the linger time ends.
  net::awaitable<void> Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(core_.limits.linger_timeout);
    std::array<char, kReadSize> sink;
    for (;;) {
      auto [ec, n] = co_await stream_.async_read_some(net::buffer(sink), kNoThrow);
      if (ec) break;
    }
    stream_.socket().close(ignored);
  }

  ServerCore& core_;
  std::string remote_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

}  // namespace

net::awaitable<void> ServeConnection(ServerCore& core, tcp::socket socket) {
  try {
    Connection connection(core, std::move(socket));
    co_await connection.Run();
  } catch (const std::exception&) {
    // A broken connection ends quietly; the socket closes with it.
  }
}

}  // namespace http::detail
