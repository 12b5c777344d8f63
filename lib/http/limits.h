// The limits that protect the HTTP layer from slow, silent, oversized or
// numerous clients.
//
// The production figures are the k* constants; a Limits value carries them into
// a Server, so tests can inject short ones (an idle timeout of a few hundred
// milliseconds, a connection bound of two).
#pragma once

#include <chrono>
#include <cstddef>

namespace http {

// Request line plus header fields, in bytes. Past it: 431, connection closed.
inline constexpr size_t kMaxHeaderBytes = 16 * 1024;
// Bytes one connection holds that are not yet parsed: a header, a chunk-size
// line, a trailer. Room for the largest header and one whole socket read.
// Past it: 431 in a header, 400 in chunked framing on a plain route, and a
// malformed body for a streamed route's handler; the connection closes.
inline constexpr size_t kMaxConnectionBufferBytes = kMaxHeaderBytes + 64 * 1024;
// Body of a request on a plain (non-streamed) route. Past it: 413, connection
// closed. Streamed routes (uploads) have no layer limit; their handler decides.
inline constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;
// A plain route's body up to this size is always taken: the connection bound
// caps what such bodies hold at once (1024 x 64 KiB).
inline constexpr size_t kSmallBodyBytes = 64 * 1024;
// Memory for the larger bodies of plain routes, over all connections, from
// their first byte until their handler returns. A body that does not fit gets
// 503 (before it is read when its length is declared) and the connection closes.
inline constexpr size_t kMaxBufferedBodyBytes = 64 * 1024 * 1024;
// Time to receive one whole request (header and, on plain routes, body) once
// its first byte arrived. Past it: in the header, the connection is closed; in
// the body, 408 and the connection closes.
inline constexpr std::chrono::seconds kReadTimeout{30};
// On streamed routes: longest wait for the next piece of the body (no progress
// at all). Past it: the handler's read fails, 408, connection closed.
inline constexpr std::chrono::seconds kBodyChunkTimeout{30};
// Overall deadline of a request on a plain route, from its first byte until
// its handler returns. Past it the request's context is cancelled (the GraphQL
// engine then answers its unresolved fields with "context canceled").
inline constexpr std::chrono::seconds kRequestTimeout{60};
// Overall deadline of a request on a streamed route (an upload), from its
// first byte until its handler returns: enough for 64 MiB at 110 KiB/s. Past
// it the request's context is cancelled and body reads fail; when the body had
// not ended the client gets 408 and the connection closes.
inline constexpr std::chrono::minutes kStreamedRequestTimeout{10};
// Time to send one response.
inline constexpr std::chrono::seconds kWriteTimeout{30};
// How long an open connection may wait for the first byte of its next request.
inline constexpr std::chrono::seconds kIdleTimeout{60};
// After an answer that closes the connection, what the client still sends is
// read and dropped for at most this long, so that a client busy sending a
// refused body gets to read the answer instead of a connection reset.
inline constexpr std::chrono::seconds kLingerTimeout{2};
// Open connections at once. Past it a new client gets 503 and the connection
// closes.
inline constexpr size_t kMaxConnections = 1024;
// Connections past kMaxConnections being answered 503 at once. Past both, the
// server stops accepting until one closes: new clients wait in the kernel's
// queue.
inline constexpr size_t kMaxRefusedConnections = 64;
// Handler threads of streamed routes, apart from those of plain routes, so that
// slow uploads never hold a thread that "/graphql" needs.
inline constexpr size_t kStreamHandlerThreads = 64;
// Requests of plain routes waiting for a handler thread once all are busy.
// Past it: 503 at once.
inline constexpr size_t kMaxWaitingRequests = 256;
// Requests of streamed routes waiting for a handler thread once all are busy.
// Past it: 503 before the body is read, connection closed.
inline constexpr size_t kMaxWaitingStreams = 64;
// Shutdown: how long requests in progress have to be received and answered.
// Connections still busy after it are closed without an answer.
inline constexpr std::chrono::seconds kShutdownTimeout{10};
// Shutdown: a kept-alive connection without a request in progress is closed
// once it has been idle this long, so a request that was on its way when
// shutdown began is still answered instead of meeting a closed connection.
inline constexpr std::chrono::seconds kShutdownIdleGrace{1};

struct Limits {
  size_t max_header_bytes = kMaxHeaderBytes;
  size_t max_buffer_bytes = kMaxConnectionBufferBytes;
  size_t max_body_bytes = kMaxBodyBytes;
  size_t small_body_bytes = kSmallBodyBytes;
  size_t max_buffered_body_bytes = kMaxBufferedBodyBytes;
  std::chrono::milliseconds read_timeout = kReadTimeout;
  std::chrono::milliseconds body_chunk_timeout = kBodyChunkTimeout;
  std::chrono::milliseconds request_timeout = kRequestTimeout;
  std::chrono::milliseconds streamed_request_timeout = kStreamedRequestTimeout;
  std::chrono::milliseconds write_timeout = kWriteTimeout;
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
  std::chrono::milliseconds linger_timeout = kLingerTimeout;
  size_t max_connections = kMaxConnections;
  size_t max_refused_connections = kMaxRefusedConnections;
  size_t max_waiting_requests = kMaxWaitingRequests;
  size_t max_waiting_streams = kMaxWaitingStreams;
  std::chrono::milliseconds shutdown_idle_grace = kShutdownIdleGrace;
};

}  // namespace http
