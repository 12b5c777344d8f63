// The HTTP side of a GraphQL client: request bodies out, answers back.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace taldex::client {

struct HttpAnswer {
  long status = 0;
  std::string content_type{};
  std::string body{};
};

// Sends GraphQL requests to one server's "/graphql" and brings back its
// answers, carrying the cookies that earlier answers set (the session).
class Transport {
 public:
  virtual ~Transport() = default;
  // POSTs body, a JSON object, as "application/json". Fails, with the
  // transport's own text, only when no answer came back; an answer of any
  // HTTP status is a success here.
  virtual base::Result<HttpAnswer> Post(std::string_view body) = 0;
};

}  // namespace taldex::client
