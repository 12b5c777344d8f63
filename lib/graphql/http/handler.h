// GraphQL over HTTP, independent of any HTTP server: the request body in, the
// status, content type and body of the answer out.
//
// The body must be one JSON object; `query` (string), `operationName`
// (string) and `variables` (object) are read, keys that are left out (or null)
// count as empty, other keys are ignored.
//   - Not such an object (an empty body included): 400, text/plain, the JSON
//     decoder's error text and a line feed.
//   - Otherwise: 200, application/json, {"data", "errors", "extensions"} with
//     each key left out when empty; also when errors are present.
//   - Encoding the answer failed: 500, text/plain, the error text.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "graphql/execution/executor.h"

namespace graphql::http {

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
};

Response Handle(const Executor& executor, std::string_view body, const base::Context& ctx);

// The steps of Handle, for a server that looks at a request before it decides
// on which thread to run it.

// A body's request, decoded once. Its texts point into json, so it stays where
// it was made.
struct ParsedBody {
  boost::json::value json;
  Request request;

  ParsedBody() = default;
  ParsedBody(const ParsedBody&) = delete;
  ParsedBody& operator=(const ParsedBody&) = delete;
};

// The request of body, or the 400 answer to a body that is not one.
std::expected<std::unique_ptr<ParsedBody>, Response> ParseBody(std::string_view body);
// The answer carrying result.
Response Answer(const ExecutionResult& result);

}  // namespace graphql::http
