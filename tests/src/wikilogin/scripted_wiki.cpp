/*
 * Runs a small HTTP server on the loopback address that replies from a script. One thread accepts
 * connections and starts a further thread for each, which reads a request, records it, asks the
 * script for the answer and writes that back, until the connection ends. A single mutex guards the
 * state these threads change. The destructor wakes and joins them all, so the script and whatever
 * it refers to must outlive the server object.
 */
#include "scripted_wiki.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <utility>

namespace taldex::wikilogin::testing {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

Script InOrder(std::vector<ScriptedAnswer> answers) {
  // Chooses by the index alone and changes nothing, so several connections may call it at once.
  return [answers = std::move(answers)](const ReceivedCall&, size_t index) {
    return index < answers.size() ? answers[index] : ScriptedAnswer{500, "no answer scripted", {}, false};
  };
}

struct ScriptedWiki::Impl {
  Script script;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  unsigned short port = 0;
  std::thread accept_thread;

  // Guards stopping, calls, sockets and connections. The script is called without it, so a script
  // that keeps state must do its own locking.
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::vector<ReceivedCall> calls;
  std::vector<std::shared_ptr<tcp::socket>> sockets;
  std::vector<std::thread> connections;

  void Accept() {
    for (;;) {
      auto socket = std::make_shared<tcp::socket>(io);
      boost::system::error_code error;
      acceptor.accept(*socket, error);
      std::lock_guard lock(mutex);
      // A connection accepted while the destructor is at work is dropped here, before it gets a
      // thread that nobody would wake.
      if (error || stopping) return;
      // Sharing ownership keeps the handle open for the destructor's shutdown even after Serve has
      // returned.
      sockets.push_back(socket);
      connections.emplace_back([this, socket] { Serve(*socket); });
    }
  }

  // Answers the calls of one connection (kept alive as the client asks).
  void Serve(tcp::socket& socket) {
    // Lives across requests because a read may take in bytes of the next one.
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      boost::system::error_code error;
      http::read(socket, buffer, request, error);
      if (error) return;
      ReceivedCall call{std::string(request.method_string()), std::string(request[http::field::content_type]),
                        std::string(request[http::field::cookie]), DecodeForm(request.body())};
      size_t index;
      {
        std::lock_guard lock(mutex);
        // Taken under the same lock as the push, so the index is the call's position in calls()
        // and no two connections get the same one.
        index = calls.size();
        calls.push_back(call);
      }
      ScriptedAnswer answer = script(call, index);
      if (answer.hang) {
        std::unique_lock lock(mutex);
        // The predicate also covers a stop that came before the wait began. The call is already
        // recorded, so a test can see it while the client hangs.
        stopped.wait(lock, [this] { return stopping; });
        return;
      }
      http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
      response.set(http::field::content_type, "application/json; charset=utf-8");
      // Uses insert because set would replace the previous cookie's header.
      for (const std::string& cookie : answer.set_cookies) response.insert(http::field::set_cookie, cookie);
      response.keep_alive(request.keep_alive());
      response.body() = answer.body;
      // Derives Content-Length from the body, so it must follow the assignment of the body.
      response.prepare_payload();
      http::write(socket, response, error);
      if (error || !response.keep_alive()) return;
    }
  }
};

ScriptedWiki::ScriptedWiki(Script script) : impl_(std::make_unique<Impl>()) {
  impl_->script = std::move(script);
  // Port 0 lets the system pick a free port, which can be read back only after bind.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] { impl_->Accept(); });
}

ScriptedWiki::~ScriptedWiki() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so that a hanging call cannot miss the notification between testing the
    // flag and going to sleep.
    impl_->stopping = true;
  }
  impl_->stopped.notify_all();
  // Shutting a socket down wakes the thread blocked on it (accept or read).
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  // Once this thread has ended, nothing adds to sockets or connections, so the loops below read
  // them without the lock.
  impl_->accept_thread.join();
  for (auto& socket : impl_->sockets) ::shutdown(socket->native_handle(), SHUT_RDWR);
  for (auto& connection : impl_->connections) connection.join();
}

std::string ScriptedWiki::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/api.php"; }

std::vector<ReceivedCall> ScriptedWiki::calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

std::string UnreachableUrl() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const unsigned short port = acceptor.local_endpoint().port();
  acceptor.close();
  return "http://127.0.0.1:" + std::to_string(port) + "/api.php";
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // For "%C3" this gives 12 * 16 + 3 = 195, one byte of a UTF-8 sequence. An incomplete or
      // non-hex escape such as "%4" is kept as it stands.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> DecodeForm(const std::string& body) {
  std::map<std::string, std::string> form;
  std::string_view rest = body;
  while (!rest.empty()) {
    const size_t end = rest.find('&');
    std::string_view pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t equals = pair.find('=');
    // Splitting comes before unescaping, so an escaped & or = stays inside its name or value. A
    // repeated name keeps its last value, and "a=1&b" gives b an empty one.
    form[Unescape(pair.substr(0, equals))] =
        equals == std::string_view::npos ? std::string() : Unescape(pair.substr(equals + 1));
  }
  return form;
}

}  // namespace taldex::wikilogin::testing
