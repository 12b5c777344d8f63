// One client connection: reads requests, runs their handlers, writes answers
// (internal to the HTTP layer).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/server_core.h"

namespace http::detail {

// Serves the connection until it closes. Runs on the socket's event loop; never
// throws out.
boost::asio::awaitable<void> ServeConnection(ServerCore& core, boost::asio::ip::tcp::socket socket);

// Answers a client past the connection bound with 503 and closes, without
// reading its request. Runs on the socket's event loop; never throws out.
boost::asio::awaitable<void> RefuseConnection(ServerCore& core, boost::asio::ip::tcp::socket socket);

}  // namespace http::detail
