// One HTTP request as a handler sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "http/headers.h"

namespace http {

class BodyReader;

struct Request {
  std::string method;          // as sent, e.g. "GET"; methods are case-sensitive
  std::string target;          // request target as sent, e.g. "/graphql?query=x"
  std::string path;            // the target's path, percent-decoded, e.g. "/graphql"
  std::string query;           // the target's query after "?", still percent-encoded
  unsigned version = 11;       // 10 for HTTP/1.0, 11 for HTTP/1.1
  Headers headers;
  // Every name=value pair of the Cookie header fields, in order.
  std::vector<std::pair<std::string, std::string>> cookies;
  // The whole body, on plain routes. Empty on streamed routes: read body_reader.
  std::string body;
  // On streamed routes, the body as it arrives; null on plain routes.
  BodyReader* body_reader = nullptr;
  std::string remote_address;  // peer as "ip:port" ("[v6]:port" for IPv6)
  // The request's context. Its cancellation fires when the client goes away
  // before the answer is sent. Handlers add values (the session) with With().
  base::Context context;

  // The value of the first cookie called name, or none.
  std::optional<std::string> Cookie(std::string_view name) const;
  // The value of the first header field called name (any case), or none.
  std::optional<std::string_view> Header(std::string_view name) const { return headers.Get(name); }
  // The query's name=value pairs, percent-decoded ("+" as space), in order.
  std::vector<std::pair<std::string, std::string>> QueryParams() const;
};

}  // namespace http
