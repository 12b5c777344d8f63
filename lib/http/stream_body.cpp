#include "http/stream_body.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include "http/io_errors.h"

namespace http::detail {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;

namespace {
constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
}  // namespace

StreamBody::StreamBody(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer, BodyParser& parser,
                       const Limits& limits, std::shared_ptr<base::CancelSource> cancel, bool expect_continue,
                       std::chrono::steady_clock::time_point deadline)
    : stream_(stream),
      buffer_(buffer),
      parser_(parser),
      limits_(limits),
      cancel_(std::move(cancel)),
      ended_signal_(stream.get_executor(), net::steady_timer::time_point::max()),
      expect_continue_(expect_continue),
      deadline_(deadline),
      alarm_(stream.socket()) {
  if (auto length = parser.content_length()) content_length_ = *length;
  if (parser.is_done()) {
    done_ = true;
    end_ = BodyEnd::kDone;
  }
  // Room for whole 64 KiB socket reads (Beast's largest); large uploads would
  // otherwise arrive in pieces of the connection's small first buffer.
  buffer_.reserve(std::min<size_t>(64 * 1024, buffer_.max_size()));
}

base::Result<size_t> StreamBody::Read(std::span<char> out) {
  std::unique_lock lock(mutex_);
  if (error_) return base::Fail(*error_);
  if (done() || out.empty()) return 0;
  pending_ = true;
  target_ = out;
  // The read runs on the connection's event loop; this thread waits for its end.
  net::post(stream_.get_executor(), [self = shared_from_this()] {
    net::co_spawn(self->stream_.get_executor(), self->ReadChunk(), [self](std::exception_ptr failure) {
      if (failure) self->Deliver(0, BodyEnd::kLost);
    });
  });
  ready_.wait(lock, [this] { return !pending_ || error_; });
  if (pending_) return base::Fail(*error_);  // aborted while waiting
  return result_;
}

void StreamBody::Abort() {
  {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = base::Error(kServerStopped);
  }
  ready_.notify_all();
}

net::awaitable<void> StreamBody::WaitEnded() {
  if (ended()) co_return;
  co_await ended_signal_.async_wait(kNoThrow);
}

net::awaitable<void> StreamBody::ReadChunk() {
  if (expect_continue_) {
    expect_continue_ = false;
    stream_.expires_after(limits_.write_timeout);
    auto [ec, n] = co_await net::async_write(stream_, net::buffer(kContinue), kNoThrow);
    stream_.expires_never();
    if (ec) {
      Deliver(0, BodyEnd::kLost);
      co_return;
    }
  }
  size_t got = 0;
  // Once bytes came, go on only while more are already there: the handler gets
  // a fuller buffer per visit and never waits longer for it.
  auto more_waiting = [this] {
    boost::system::error_code ignored;
    return stream_.socket().available(ignored) > 0;
  };
  while (!parser_.is_done() && got < target_.size() && (got == 0 || more_waiting())) {
    auto& body = parser_.get().body();
    body.data = target_.data() + got;
    body.size = target_.size() - got;
    alarm_.Set(std::min(std::chrono::steady_clock::now() + limits_.body_chunk_timeout, deadline_));
    auto [ec, n] = co_await bhttp::async_read_some(stream_, buffer_, parser_, kNoThrow);
    alarm_.Clear();
    if (ec == bhttp::error::need_buffer) ec = {};
    got = target_.size() - body.size;
    if (ec) {
      // Bytes that did arrive are handed over; the error comes with the next read.
      Deliver(got, IsProtocolError(ec)                                 ? BodyEnd::kMalformed
                   : ec == net::error::operation_aborted && alarm_.rang() ? BodyEnd::kTimedOut
                   : IsEndOfInput(ec)                                   ? BodyEnd::kTruncated
                                                                        : BodyEnd::kLost);
      co_return;
    }
  }
  Deliver(got, parser_.is_done() ? BodyEnd::kDone : BodyEnd::kOpen);
}

void StreamBody::Deliver(size_t got, BodyEnd end) {
  received_ += got;
  std::optional<base::Error> failure;
  switch (end) {
    case BodyEnd::kMalformed: failure = base::Error(kMalformedBody); break;
    case BodyEnd::kTimedOut: failure = base::Error(kBodyTimeout); break;
    case BodyEnd::kTruncated:
    case BodyEnd::kLost: failure = base::Error(kClientGone); break;
    case BodyEnd::kOpen:
    case BodyEnd::kDone: break;
  }
  // The request's cancellation fires before the handler learns of the failure,
  // so a handler that sees kClientGone also sees its context done.
  if (failure && end != BodyEnd::kMalformed) cancel_->Cancel();
  bool finished = false;
  {
    std::lock_guard lock(mutex_);
    end_ = end;
    if (failure) {
      failed_ = true;
      if (!error_) error_ = *failure;
    } else if (end == BodyEnd::kDone) {
      done_.store(true, std::memory_order_release);
    }
    finished = failed_ || done();
    if (got > 0 || !failure)
      result_ = got;
    else
      result_ = base::Fail(*failure);
    pending_ = false;
  }
  ready_.notify_all();
  if (finished) ended_signal_.cancel();
}

}  // namespace http::detail
