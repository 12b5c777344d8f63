#include "http/connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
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
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/time.h"
#include "http/head_text.h"
#include "http/io_errors.h"
#include "http/read_alarm.h"
#include "http/stream_body.h"
#include "http/target.h"

namespace http::detail {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using net::ip::tcp;
using namespace net::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
// Reads of the connection between requests take at most this much at once.
constexpr size_t kReadSize = 16 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view kBusy = "503 Service Unavailable";

using HeaderParser = bhttp::request_parser<bhttp::empty_body>;
using StringParser = bhttp::request_parser<bhttp::string_body>;

// Runs work on a handler pool and resumes the calling coroutine on its own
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

// Splits a field's comma-separated list, each element without the spaces
// around it.
std::vector<std::string_view> ListElements(std::string_view value) {
  std::vector<std::string_view> elements;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    std::string_view element = value.substr(0, comma);
    while (!element.empty() && (element.front() == ' ' || element.front() == '\t')) element.remove_prefix(1);
    while (!element.empty() && (element.back() == ' ' || element.back() == '\t')) element.remove_suffix(1);
    elements.push_back(element);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return elements;
}

// The body's framing as any proxy in front would read it. The parser reads a
// transfer coding it does not know as "no body", so the bytes after the header
// would be served as a next request that a proxy took for this one's body:
// the only transfer coding taken is a lone "chunked", and none on HTTP/1.0,
// which has no transfer codings, nor beside a Content-Length (RFC 9112, 6.1
// and 6.3).
bool FramingAgreed(const Request& request) {
  const auto fields = request.headers.GetAll("Transfer-Encoding");
  if (fields.empty()) return true;
  // Beside a length, one of the two frames the body wrongly for someone.
  if (request.version < 11 || request.headers.Has("Content-Length")) return false;
  std::vector<std::string_view> codings;
  for (std::string_view field : fields)
    for (std::string_view coding : ListElements(field)) codings.push_back(coding);
  return codings.size() == 1 && EqualsIgnoreCase(codings.front(), "chunked");
}

bool BodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

template <class Message>
bool ExpectsContinue(const Message& header) {
  auto expect = header.find(bhttp::field::expect);
  return header.version() >= 11 && expect != header.end() && EqualsIgnoreCase(expect->value(), "100-continue");
}

void HandleNotFound(Request&, Response& response) { response.PlainError(404, "404 page not found"); }

// The layer's own answers.
Response PlainAnswer(int status, std::string_view text) {
  Response response;
  response.PlainError(status, text);
  if (status == 503) response.headers.Set("Retry-After", "1");
  return response;
}

class Connection final : public Drainable, public std::enable_shared_from_this<Connection> {
 public:
  Connection(ServerCore& core, tcp::socket socket)
      : core_(core),
        remote_(RemoteAddress(socket)),
        stream_(std::move(socket)),
        buffer_(core.limits.max_buffer_bytes),
        alarm_(stream_.socket()),
        overdue_(stream_.get_executor()) {}

  net::awaitable<void> Run() {
    bool first = true;
    for (;;) {
      switch (co_await AwaitRequest(first)) {
        case Wait::kReady: break;
        case Wait::kClosed: co_return;
        case Wait::kDrained: co_await Linger(); co_return;
      }
      first = false;
      switch (co_await ServeOne()) {
        case Next::kKeepAlive: break;
        case Next::kCloseAfterAnswer: co_await Linger(); co_return;
        case Next::kDrop: co_return;
      }
    }
  }

  // A client past the connection bound: 503, then the close.
  net::awaitable<void> Refuse() {
    observed_ = Observed{.start = Clock::now(), .method = {}, .path = {}};
    const Response busy = PlainAnswer(503, kBusy);
    const Next next = co_await WriteResponse(busy, 11, false, false);
    if (next != Next::kDrop) co_await Linger();
    co_return;
  }

  void Drain() override {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->OnDrain(); });
  }

  void CutOff() override {
    if (current_cancel_) current_cancel_->Cancel();
    if (current_body_) current_body_->Abort();
    boost::system::error_code ignored;
    stream_.socket().close(ignored);
  }

 private:
  enum class Wait { kReady, kClosed, kDrained };
  enum class Next { kKeepAlive, kCloseAfterAnswer, kDrop };

  // What the answer to one request depends on besides the handler.
  struct Exchange {
    unsigned version = 11;
    bool keep_alive = false;
    bool is_head = false;
  };

  // Event loop. A request in progress goes on and its answer closes; an idle
  // connection closes after the grace, so a request already on its way is
  // still served.
  void OnDrain() {
    draining_ = true;
    if (idle_) alarm_.Set(std::max(Clock::now(), idle_since_ + core_.limits.shutdown_idle_grace));
  }

  // Waits for the first byte of the next request: a new connection gets the
  // read timeout, a kept-alive one the idle timeout.
  net::awaitable<Wait> AwaitRequest(bool first) {
    if (buffer_.size() > 0) co_return Wait::kReady;
    if (peer_closed_) co_return Wait::kClosed;
    const auto now = Clock::now();
    auto limit = now + (first ? core_.limits.read_timeout : core_.limits.idle_timeout);
    if (draining_) limit = std::min(limit, now + core_.limits.shutdown_idle_grace);
    idle_ = true;
    idle_since_ = now;
    alarm_.Set(limit);
    auto room = buffer_.prepare(std::min(kReadSize, buffer_.max_size()));
    auto [ec, n] = co_await stream_.socket().async_read_some(room, kNoThrow);
    idle_ = false;
    alarm_.Clear();
    if (ec) co_return alarm_.rang() && draining_ ? Wait::kDrained : Wait::kClosed;
    buffer_.commit(n);
    co_return Wait::kReady;
  }

  net::awaitable<Next> ServeOne() {
    const auto start = Clock::now();
    observed_ = Observed{.start = start, .method = {}, .path = {}};
    // The alarm cuts the header and, on plain routes, the body short.
    alarm_.Set(start + core_.limits.read_timeout);
    HeaderParser head;
    head.header_limit(static_cast<uint32_t>(core_.limits.max_header_bytes));
    head.body_limit(boost::none);  // checked per route below
    auto [ec, n] = co_await bhttp::async_read_header(stream_, buffer_, head, kNoThrow);
    if (ec) {
      alarm_.Clear();
      co_return co_await HeaderFailed(ec);
    }

    Request request;
    if (!FillRequest(head.get(), request)) co_return co_await Refuse(400, "400 Bad Request");
    if (core_.observer) {
      observed_.method = request.method;
      observed_.path = request.path;
    }
    auto route = core_.router.Find(request.path);
    static const Handler kNotFound = HandleNotFound;
    const Handler* handler = route ? route->handler : &kNotFound;
    const QuickHandler* quick = route ? route->quick : nullptr;
    Exchange exchange{.version = request.version,
                      .keep_alive = head.get().keep_alive(),
                      .is_head = head.get().method() == bhttp::verb::head};
    if (route && route->streaming) {
      alarm_.Clear();
      co_return co_await ServeStreamed(head, request, *handler, exchange, start);
    }

    StringParser parser(std::move(head));
    parser.body_limit(core_.limits.max_body_bytes);
    const auto length = parser.content_length();
    if (length && *length > core_.limits.max_body_bytes) co_return co_await Refuse(413, "413 Request Entity Too Large");
    if (!parser.is_done()) {
      // Refused before the body is read, whenever that can be known; a quick
      // route may answer without the pool, which only its body tells.
      if (!quick && core_.plain.Full()) co_return co_await Refuse(503, kBusy);
      BodyCharge charge(core_.bodies, core_.limits.small_body_bytes);
      if (length && !charge.Cover(*length)) co_return co_await Refuse(503, kBusy);
      if (ExpectsContinue(parser.get())) {
        const bool sent = co_await WriteContinue();
        if (!sent) co_return Next::kDrop;
      }
      while (!parser.is_done()) {
        if (!length && !CoverChunks(charge, parser.get().body())) co_return co_await Refuse(503, kBusy);
        auto [body_ec, m] = co_await bhttp::async_read_some(stream_, buffer_, parser, kNoThrow);
        if (body_ec) {
          alarm_.Clear();
          co_return co_await BodyFailed(body_ec);
        }
      }
      alarm_.Clear();
      request.body = std::move(parser.get().body());
      co_return co_await ServePlain(request, handler, quick, exchange, start, &charge);
    }
    alarm_.Clear();
    co_return co_await ServePlain(request, handler, quick, exchange, start, nullptr);
  }

  // charge covers the request's body, if it has one. A quick route meets its
  // quick handler here, on the I/O thread; handler runs on the pool otherwise.
  net::awaitable<Next> ServePlain(Request& request, const Handler* handler, const QuickHandler* quick,
                                  const Exchange& exchange, Clock::time_point start, BodyCharge* charge) {
    observed_.request_body_bytes = request.body.size();
    Response response;
    Continuation rest;
    if (quick) {
      rest = RunQuick(*quick, request, response);
      if (!rest) {
        std::string().swap(request.body);
        if (charge) charge->Release();
        co_return co_await Answer(response, exchange);
      }
    }
    if (!core_.plain.Enter()) {
      const Response busy = PlainAnswer(503, kBusy);
      co_return co_await Answer(busy, exchange);
    }
    auto cancel = std::make_shared<base::CancelSource>();
    const auto deadline = start + core_.limits.request_timeout;
    const bool answer =
        rest ? co_await Handle(request, rest, response, core_.plain, *core_.handlers, deadline, cancel, nullptr)
             : co_await Handle(request, *handler, response, core_.plain, *core_.handlers, deadline, cancel, nullptr);
    // The body is not needed any more while a slow client reads the answer.
    std::string().swap(request.body);
    if (charge) charge->Release();
    if (!answer) co_return Unanswered(response);
    co_return co_await Answer(response, exchange);
  }

  // A handler that throws gets its client a 500, on either thread.
  template <class Work>
  static void RunGuarded(Work& work, Request& request, Response& response) {
    try {
      work(request, response);
    } catch (const std::exception& failure) {
      base::Log("http: handler for", request.path, "failed:", failure.what());
      response = Response();
      response.PlainError(500, "500 Internal Server Error");
    } catch (...) {
      base::Log("http: handler for", request.path, "failed");
      response = Response();
      response.PlainError(500, "500 Internal Server Error");
    }
  }

  // I/O thread: the quick handler; an empty result when response is the answer.
  static Continuation RunQuick(const QuickHandler& quick, Request& request, Response& response) {
    Continuation rest;
    auto work = [&](Request& req, Response& res) { rest = quick(req, res); };
    RunGuarded(work, request, response);
    return rest;
  }

  net::awaitable<Next> ServeStreamed(HeaderParser& head, Request& request, const Handler& handler, Exchange exchange,
                                     Clock::time_point start) {
    if (!core_.streamed.Enter()) co_return co_await Refuse(503, kBusy);
    bool expect_continue = ExpectsContinue(head.get());
    BodyParser parser(std::move(head));
    parser.body_limit(boost::none);  // the handler decides how much it takes
    const auto deadline = start + core_.limits.streamed_request_timeout;
    auto cancel = std::make_shared<base::CancelSource>();
    auto body = std::make_shared<StreamBody>(stream_, buffer_, parser, core_.limits, cancel, expect_continue, deadline);
    request.body_reader = body.get();
    Response response;
    const bool answer =
        co_await Handle(request, handler, response, core_.streamed, *core_.stream_handlers, deadline, cancel, body);
    observed_.request_body_bytes = body->received();
    if (!answer) co_return Unanswered(response);
    // The layer answers for a body that did not arrive whole.
    switch (body->end()) {
      case BodyEnd::kTimedOut: co_return co_await Refuse(408, "408 Request Timeout");
      case BodyEnd::kTruncated: co_return co_await Refuse(400, "400 Bad Request");
      case BodyEnd::kLost: co_return Unanswered(response);
      case BodyEnd::kOpen:
      case BodyEnd::kDone:
      case BodyEnd::kMalformed: break;
    }
    // A body not read to its end leaves the connection unusable for more requests.
    exchange.keep_alive = exchange.keep_alive && body->done();
    co_return co_await Answer(response, exchange);
  }

  // Runs the handler on its pool and watches the client meanwhile. The
  // request's context is cancelled at deadline or when the client resets the
  // connection. False when nobody is left to answer.
  template <class Work>
  net::awaitable<bool> Handle(Request& request, Work& handler, Response& response, Admission& admission,
                              base::ThreadPool& pool, Clock::time_point deadline,
                              std::shared_ptr<base::CancelSource> cancel, const std::shared_ptr<StreamBody>& body) {
    request.context = base::Context().WithCancel(cancel);
    current_cancel_ = cancel;
    current_body_ = body;
    overdue_.expires_at(deadline);
    overdue_.async_wait([cancel](const boost::system::error_code& ec) {
      if (!ec) cancel->Cancel();
    });
    co_await (RunHandler(pool, admission, handler, request, response) || WatchPeer(*cancel, body.get()));
    overdue_.cancel();
    current_cancel_.reset();
    current_body_.reset();
    if (body && body->end() == BodyEnd::kLost) co_return false;
    co_return !peer_lost_;
  }

  // Makes the charge of a chunked body cover what the next read may add to it.
  bool CoverChunks(BodyCharge& charge, std::string& body) {
    const size_t need = body.size() + buffer_.max_size();
    if (body.capacity() >= need) return true;
    const size_t capacity =
        std::min(std::max(need, 2 * body.capacity()), core_.limits.max_body_bytes + buffer_.max_size());
    if (!charge.Cover(capacity)) return false;
    body.reserve(capacity);
    return true;
  }

  net::awaitable<Next> HeaderFailed(const beast::error_code& ec) {
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow)
      co_return co_await Refuse(431, "431 Request Header Fields Too Large");
    if (IsProtocolError(ec)) co_return co_await Refuse(400, "400 Bad Request");
    // A header cut short by the client's end; silence past the read timeout
    // and broken connections end without an answer.
    if (ec == bhttp::error::partial_message) co_return co_await Refuse(400, "400 Bad Request");
    co_return Next::kDrop;
  }

  net::awaitable<Next> BodyFailed(const beast::error_code& ec) {
    if (ec == bhttp::error::body_limit) co_return co_await Refuse(413, "413 Request Entity Too Large");
    if (IsProtocolError(ec)) co_return co_await Refuse(400, "400 Bad Request");  // chunked framing too
    if (ec == net::error::operation_aborted && alarm_.rang()) co_return co_await Refuse(408, "408 Request Timeout");
    if (IsEndOfInput(ec)) co_return co_await Refuse(400, "400 Bad Request");  // shorter than announced
    co_return Next::kDrop;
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
    // HTTP/1.1 requires exactly one Host; without it the request is malformed,
    // and with two, a proxy in front may have routed by the other one.
    const size_t hosts = request.headers.GetAll("Host").size();
    if (hosts > 1 || (request.version >= 11 && hosts == 0)) return false;
    if (!FramingAgreed(request)) return false;
    for (std::string_view value : request.headers.GetAll("Cookie"))
      for (auto& pair : ParseCookieHeader(value)) request.cookies.push_back(std::move(pair));
    request.remote_address = remote_;
    return true;
  }

  template <class Work>
  net::awaitable<void> RunHandler(base::ThreadPool& pool, Admission& admission, Work& handler, Request& request,
                                  Response& response) {
    auto work = [&] {
      RunGuarded(handler, request, response);
      admission.Leave();
    };
    co_await RunOnPool(pool, work);
  }

  // While a handler runs, notices a client that resets the connection and
  // fires the request's cancellation. A client that merely ends its side has
  // sent its whole request and still gets the answer. Bytes of a next request
  // that arrive meanwhile are kept. On a streamed route the watch starts once
  // the body has ended, since until then the handler's reads notice it.
  net::awaitable<void> WatchPeer(base::CancelSource& cancel, StreamBody* body) {
    if (body) {
      co_await body->WaitEnded();
      if (!body->done()) co_return;
    }
    const size_t room_limit = std::min(core_.limits.max_header_bytes + kReadSize, buffer_.max_size());
    while (!peer_closed_ && buffer_.size() < room_limit) {
      size_t room = std::min(kReadSize, room_limit - buffer_.size());
      auto [ec, n] = co_await stream_.socket().async_read_some(buffer_.prepare(room), kNoThrow);
      if (ec == net::error::operation_aborted) co_return;
      if (ec == net::error::eof) {
        peer_closed_ = true;
        co_return;
      }
      if (ec) {
        peer_lost_ = true;
        cancel.Cancel();
        co_return;
      }
      buffer_.commit(n);
    }
  }

  net::awaitable<bool> WriteContinue() {
    stream_.expires_after(core_.limits.write_timeout);
    auto [ec, n] = co_await net::async_write(stream_, net::buffer(kContinue), kNoThrow);
    stream_.expires_never();
    co_return !ec;
  }

  // An answer of the layer itself; the connection closes after it, since what
  // follows in the stream cannot be trusted.
  net::awaitable<Next> Refuse(int status, std::string_view text) {
    const Response answer = PlainAnswer(status, text);
    co_return co_await WriteResponse(answer, 11, false, false);
  }

  net::awaitable<Next> Answer(const Response& response, const Exchange& exchange) {
    co_return co_await WriteResponse(response, exchange.version, exchange.is_head,
                                     exchange.keep_alive && !response.close_connection);
  }

  net::awaitable<Next> WriteResponse(const Response& response, unsigned version, bool is_head, bool keep_alive) {
    // A stopping server takes nothing more; a client that ended its side sends
    // nothing more than what already came.
    keep_alive = keep_alive && !draining_ && !(peer_closed_ && buffer_.size() == 0);
    const bool while_draining = draining_;
    int status = response.status >= 100 && response.status <= 999 ? response.status : 500;
    bhttp::response<bhttp::empty_body> out;
    out.version(version >= 11 ? 11 : 10);
    out.result(static_cast<unsigned>(status));
    for (const auto& [name, value] : response.headers.fields())
      if (IsFieldName(name) && !IsFramingField(name)) out.insert(name, SafeFieldValue(value));
    if (out.find(bhttp::field::date) == out.end()) out.set(bhttp::field::date, FormatHTTPDate(base::NowUTC()));
    bool with_body = BodyAllowed(status);
    if (with_body && !response.body.empty() && out.find(bhttp::field::content_type) == out.end())
      out.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    // Keep-alive, then the length: the order in which Beast's message would
    // write them.
    out.keep_alive(keep_alive);
    if (with_body) out.content_length(response.body.size());
    const std::string head = HeadText(out.base());
    const bool send_body = with_body && !is_head && !response.body.empty();
    const std::array<net::const_buffer, 2> pieces{net::buffer(head),
                                                  send_body ? net::buffer(response.body) : net::const_buffer()};
    stream_.expires_after(core_.limits.write_timeout);
    auto [ec, n] = co_await net::async_write(stream_, pieces, kNoThrow);
    stream_.expires_never();
    Observe(status, send_body ? response.body.size() : 0, !ec, response.annotations);
    if (ec) co_return Next::kDrop;
    if (while_draining) core_.answered_while_draining.fetch_add(1);
    co_return keep_alive ? Next::kKeepAlive : Next::kCloseAfterAnswer;
  }

  // Tells the observer that the request being served has finished.
  void Observe(int status, size_t body_bytes, bool answered, const Response::Annotations& annotations) {
    if (!core_.observer) return;
    core_.observer(FinishedRequest{.method = observed_.method,
                                   .path = observed_.path,
                                   .status = status,
                                   .body_bytes = body_bytes,
                                   .request_body_bytes = observed_.request_body_bytes,
                                   .duration = Clock::now() - observed_.start,
                                   .answered = answered,
                                   .annotations = &annotations});
  }

  // The client went away while its handler ran: nobody gets the answer.
  Next Unanswered(const Response& response) {
    Observe(response.status, 0, false, response.annotations);
    return Next::kDrop;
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
    while (!peer_closed_) {
      auto [ec, n] = co_await stream_.async_read_some(net::buffer(sink), kNoThrow);
      if (ec) break;
    }
    stream_.socket().close(ignored);
  }

  ServerCore& core_;
  std::string remote_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  ReadAlarm alarm_;
  // Cancels the context of the request whose handler runs at its deadline.
  net::steady_timer overdue_;
  // The request whose handler runs, for CutOff.
  std::shared_ptr<base::CancelSource> current_cancel_;
  std::shared_ptr<StreamBody> current_body_;
  bool idle_ = false;
  Clock::time_point idle_since_;
  bool draining_ = false;
  bool peer_closed_ = false;  // the client ended its side: no further request comes
  bool peer_lost_ = false;    // the connection broke while a handler ran
  // The request being served, as the observer is told of it.
  struct Observed {
    Clock::time_point start;
    std::string method;
    std::string path;
    size_t request_body_bytes = 0;
  };
  Observed observed_;
};

}  // namespace

namespace {

// Keeps a connection in the server's list while it is served.
class Listed {
 public:
  Listed(ServerCore& core, const std::shared_ptr<Connection>& connection)
      : core_(core), connection_(connection.get()) {
    core.connections.Add(connection);
  }
  ~Listed() { core_.connections.Remove(connection_); }
  Listed(const Listed&) = delete;
  Listed& operator=(const Listed&) = delete;

 private:
  ServerCore& core_;
  const Connection* connection_;
};

}  // namespace

net::awaitable<void> ServeConnection(ServerCore& core, tcp::socket socket) {
  try {
    auto connection = std::make_shared<Connection>(core, std::move(socket));
    Listed listed(core, connection);
    if (core.draining) connection->Drain();
    co_await connection->Run();
  } catch (const std::exception&) {
    // A broken connection ends quietly; the socket closes with it.
  }
}

net::awaitable<void> RefuseConnection(ServerCore& core, tcp::socket socket) {
  try {
    auto connection = std::make_shared<Connection>(core, std::move(socket));
    Listed listed(core, connection);
    co_await connection->Refuse();
  } catch (const std::exception&) {
  }
}

}  // namespace http::detail
