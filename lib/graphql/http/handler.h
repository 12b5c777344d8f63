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

}  // namespace graphql::http
