// The body of a request on a streamed route, pulled by the handler piece by
// piece while it arrives (Content-Length or chunked transfer coding).
//
// A handler may stop reading at any point: it simply answers, and the layer
// closes the connection after the answer instead of reading the rest. When the
// client sends "Expect: 100-continue", the first Read sends "100 Continue", so
// a handler that refuses the request early never makes the client send it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"

namespace http {

// The client closed the connection or it broke before the body ended.
inline constexpr base::ErrorKind kClientGone{"client went away"};
// No piece of the body arrived within the chunk timeout.
inline constexpr base::ErrorKind kBodyTimeout{"timed out reading request body"};
// The body breaks the HTTP framing (a bad chunk size, for example).
inline constexpr base::ErrorKind kMalformedBody{"malformed request body"};
// The server is shutting down.
inline constexpr base::ErrorKind kServerStopped{"server stopped"};

class BodyReader {
 public:
  virtual ~BodyReader() = default;

  // Blocks the calling handler thread until body bytes are there and copies up
  // to out.size() of them into out; returns how many. 0 means the body ended
  // (or out is empty). After an error every later call returns the same error;
  // kClientGone and kBodyTimeout also fire the request's cancellation.
  virtual base::Result<size_t> Read(std::span<char> out) = 0;
  // True once the whole body has been read.
  virtual bool done() const = 0;
  // The length the client declared in Content-Length; none for chunked bodies.
  virtual std::optional<uint64_t> content_length() const = 0;
};

}  // namespace http
