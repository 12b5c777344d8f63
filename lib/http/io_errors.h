// Sorting the error codes of reads (internal to the HTTP layer).
#pragma once

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

namespace http::detail {

// The bytes the client sent break HTTP (as opposed to the connection breaking).
inline bool IsProtocolError(const boost::beast::error_code& ec) {
  namespace bhttp = boost::beast::http;
  if (ec.category() != bhttp::make_error_code(bhttp::error::end_of_stream).category()) return false;
  return ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message && ec != bhttp::error::need_buffer &&
         ec != bhttp::error::need_more;
}

inline bool IsTimeout(const boost::beast::error_code& ec) { return ec == boost::beast::error::timeout; }

// The client ended its side of the connection (a FIN), mid-message or between
// messages.
inline bool IsEndOfInput(const boost::beast::error_code& ec) {
  namespace bhttp = boost::beast::http;
  return ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message || ec == boost::asio::error::eof;
}

}  // namespace http::detail
