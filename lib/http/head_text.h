// The text of a response header, byte for byte as Beast's serializer writes
// it, made in one piece (internal to the HTTP layer).
//
// Beast's serializer walks the fields through layered buffer views on every
// write, which costs more than the rest of a small answer; the connection
// writes this text and the body as two plain buffers instead.
#pragma once

#include <boost/beast/http/message.hpp>

#include <string>

namespace http::detail {

// "HTTP/1.1 200 OK\r\n", each field as "Name: value\r\n" in order, "\r\n".
std::string HeadText(const boost::beast::http::response_header<>& head);

}  // namespace http::detail
