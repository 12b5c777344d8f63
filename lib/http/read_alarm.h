// Cuts a socket's pending reads short at a point in time without closing the
// socket (internal to the HTTP layer).
//
// Beast's stream timeouts close the socket, which leaves nothing to answer on;
// with the alarm a read that took too long ends with operation_aborted and
// rang() tells it apart, so the layer can still send 408. Strand only.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

namespace http::detail {

class ReadAlarm {
 public:
  explicit ReadAlarm(boost::asio::ip::tcp::socket& socket) : state_(std::make_shared<State>(socket)) {}
  ~ReadAlarm() {
    state_->socket = nullptr;
    state_->timer.cancel();
  }
  ReadAlarm(const ReadAlarm&) = delete;
  ReadAlarm& operator=(const ReadAlarm&) = delete;

  // Rings at when (at once when it has passed), replacing an earlier setting.
  void Set(std::chrono::steady_clock::time_point when) {
    state_->rang = false;
    const uint64_t generation = ++state_->generation;
    state_->timer.expires_at(when);
    state_->timer.async_wait([state = state_, generation](const boost::system::error_code& ec) {
      if (ec || generation != state->generation || !state->socket) return;
      state->rang = true;
      boost::system::error_code ignored;
      state->socket->cancel(ignored);
    });
  }
  void Clear() {
    ++state_->generation;
    state_->timer.cancel();
  }
  // Whether it rang since the last Set.
  bool rang() const { return state_->rang; }

 private:
  // Shared with the timer's handler, which may run after the alarm is gone.
  struct State {
    explicit State(boost::asio::ip::tcp::socket& s) : socket(&s), timer(s.get_executor()) {}
    boost::asio::ip::tcp::socket* socket;
    boost::asio::steady_timer timer;
    uint64_t generation = 0;
    bool rang = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace http::detail
