// The limits that protect the HTTP layer from slow, silent or oversized clients.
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
// Body of a request on a plain (non-streamed) route. Past it: 413, connection
// closed. Streamed routes (uploads) have no layer limit; their handler decides.
inline constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;
// Time to receive one whole request (header and, on plain routes, body) once
// its first byte arrived. Past it the connection is closed.
inline constexpr std::chrono::seconds kReadTimeout{30};
// On streamed routes: longest wait for the next piece of the body (no progress
// at all). A large upload may take longer than kReadTimeout in total.
inline constexpr std::chrono::seconds kBodyChunkTimeout{30};
// Time to send one response.
inline constexpr std::chrono::seconds kWriteTimeout{30};
// How long an open connection may wait for the first byte of its next request.
inline constexpr std::chrono::seconds kIdleTimeout{60};
// After an answer that closes the connection, what the client still sends is
// read and dropped for at most this long, so that a client busy sending a
// refused body gets to read the answer instead of a connection reset.
inline constexpr std::chrono::seconds kLingerTimeout{2};
// Open connections at once. At the bound the server stops accepting until one
// closes; new clients wait in the kernel's queue.
inline constexpr size_t kMaxConnections = 1024;

struct Limits {
  size_t max_header_bytes = kMaxHeaderBytes;
  size_t max_body_bytes = kMaxBodyBytes;
  std::chrono::milliseconds read_timeout = kReadTimeout;
  std::chrono::milliseconds body_chunk_timeout = kBodyChunkTimeout;
  std::chrono::milliseconds write_timeout = kWriteTimeout;
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
  std::chrono::milliseconds linger_timeout = kLingerTimeout;
  size_t max_connections = kMaxConnections;
};

}  // namespace http
