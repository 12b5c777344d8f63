// The BodyReader of a streamed route (internal to the HTTP layer).
//
// The handler thread asks for bytes; the read itself runs as a coroutine on the
// connection's event loop, and the handler thread sleeps until it is done. Only one
// read is in flight at a time, and none once the body ended or failed. Each
// read waits at most the chunk timeout, and none goes past the request's
// deadline.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/context.h"
#include "http/body_reader.h"
#include "http/limits.h"
#include "http/read_alarm.h"

namespace http::detail {

using BodyParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

// How a streamed body ended, as the layer answers it.
enum class BodyEnd {
  kOpen,       // not yet (or the handler stopped reading)
  kDone,       // read to its end
  kMalformed,  // broke the framing: the handler answers
  kTimedOut,   // no piece within the chunk timeout, or the deadline passed: 408
  kTruncated,  // the client ended its side before the body's end: 400
  kLost,       // the connection broke: nobody to answer
};

class StreamBody final : public BodyReader, public std::enable_shared_from_this<StreamBody> {
 public:
  // stream, buffer and parser belong to the connection and outlive this reader's use.
  StreamBody(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer, BodyParser& parser,
             const Limits& limits, std::shared_ptr<base::CancelSource> cancel, bool expect_continue,
             std::chrono::steady_clock::time_point deadline);

  base::Result<size_t> Read(std::span<char> out) override;
  bool done() const override { return done_.load(std::memory_order_acquire); }
  std::optional<uint64_t> content_length() const override { return content_length_; }

  // Any thread: fails a waiting and every later Read with kServerStopped.
  void Abort();

  // Strand only. Whether the body ended, ended badly or is still open.
  bool ended() const { return done() || failed_; }
  // Strand only: completes when the body has ended (or at cancellation).
  boost::asio::awaitable<void> WaitEnded();
  // Strand only: how the body ended so far.
  BodyEnd end() const { return end_; }
  // Strand only: body bytes handed to the handler so far.
  size_t received() const { return received_; }

 private:
  boost::asio::awaitable<void> ReadChunk();
  // Hands the outcome of one read to the waiting handler thread.
  void Deliver(size_t got, BodyEnd end);

  boost::beast::tcp_stream& stream_;
  boost::beast::flat_buffer& buffer_;
  BodyParser& parser_;
  const Limits& limits_;
  std::shared_ptr<base::CancelSource> cancel_;
  std::optional<uint64_t> content_length_;
  boost::asio::steady_timer ended_signal_;
  bool expect_continue_;
  std::chrono::steady_clock::time_point deadline_;
  ReadAlarm alarm_;

  std::mutex mutex_;
  std::condition_variable ready_;
  bool pending_ = false;
  std::span<char> target_;
  base::Result<size_t> result_{0};
  std::optional<base::Error> error_;
  std::atomic<bool> done_{false};
  // Strand side.
  bool failed_ = false;
  BodyEnd end_ = BodyEnd::kOpen;
  size_t received_ = 0;
};

}  // namespace http::detail
