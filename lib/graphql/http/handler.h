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
//
// The answer's media type follows the request's Accept header (AnswerTypeFor).
// An application/json answer is as above. An application/graphql-response+json
// answer (GraphQL over HTTP) has that content type and status 400 when it
// holds no data: a document that does not parse or validate, an unknown
// operation, variables that do not fit; else 200, field errors included.
#pragma once

#include <expected>
#include <memory>
#include <optional>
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

inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kGraphQLResponseType = "application/graphql-response+json";

enum class AnswerType { kJson, kGraphQLResponse };

// The answer type an Accept header asks for: application/graphql-response+json
// when it ranks that type above application/json (a wildcard counts for both,
// so "*/*" gets application/json; of two equal ranks the one named first
// wins); application/json otherwise, also without an Accept header and when
// it accepts neither.
AnswerType AnswerTypeFor(std::optional<std::string_view> accept);

// Whether a body sent with this Content-Type is read as a request: one of the
// two types above, with any parameters. A POST of anything else is refused
// (UnsupportedBody), so that a page of another site cannot send a query as a
// form or as text/plain, which browsers send without asking first.
bool IsRequestBodyType(std::string_view content_type);
// 415, text/plain, a line saying which types are taken.
Response UnsupportedBody();

Response Handle(const Executor& executor, std::string_view body, const base::Context& ctx,
                AnswerType type = AnswerType::kJson);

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
Response Answer(const ExecutionResult& result, AnswerType type = AnswerType::kJson);

}  // namespace graphql::http
