/*
 * Turns the text of a GraphQL request body into a finished response value. Handle runs the steps
 * in order: ParseBody decodes and checks the body, the executor runs the decoded request, and
 * Answer encodes the result. A body that ParseBody refuses skips the executor, since its error
 * already is the complete 400 response.
 */
#include "graphql/http/handler.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace graphql::http {
namespace {

Response PlainText(int status, std::string text) {
  return Response{status, "text/plain; charset=utf-8", std::move(text)};
}

}  // namespace

std::expected<std::unique_ptr<ParsedBody>, Response> ParseBody(std::string_view body) {
  // Made on the heap before decoding, because the views in request point into json and must keep
  // their target when the result is handed to the caller.
  auto parsed = std::make_unique<ParsedBody>();
  boost::system::error_code error;
  parsed->json = boost::json::parse(body, error);
  if (error) return std::unexpected(PlainText(400, error.message() + "\n"));
  if (!parsed->json.is_object()) return std::unexpected(PlainText(400, "the request body must be a JSON object\n"));
  boost::json::object& object = parsed->json.get_object();

  // Keys left out (or null) count as empty; a key of another type is refused.
  auto string_member = [&](std::string_view key, std::string_view& out) -> bool {
    const boost::json::value* value = object.if_contains(key);
    if (value == nullptr || value->is_null()) return true;
    if (!value->is_string()) return false;
    out = value->get_string();
    return true;
  };
  Request& request = parsed->request;
  if (!string_member("query", request.query)) return std::unexpected(PlainText(400, "\"query\" must be a string\n"));
  if (!string_member("operationName", request.operation_name))
    return std::unexpected(PlainText(400, "\"operationName\" must be a string\n"));
  if (boost::json::value* variables = object.if_contains("variables"); variables != nullptr && !variables->is_null()) {
    if (!variables->is_object()) return std::unexpected(PlainText(400, "\"variables\" must be an object\n"));
    // Taken over, not copied: nothing else reads the variables from the body.
    request.variables = std::move(variables->get_object());
  }
  return parsed;
}

Response Answer(const ExecutionResult& result) {
  // Covers the encoding only: Handle has finished Execute before this function is entered, so an
  // exception thrown there does not become this 500.
  try {
    return Response{200, "application/json", result.Serialize()};
  } catch (const std::exception& exception) {
    return PlainText(500, exception.what());
  }
}

Response Handle(const Executor& executor, std::string_view body, const base::Context& ctx) {
  auto parsed = ParseBody(body);
  if (!parsed) return std::move(parsed.error());
  return Answer(executor.Execute(ctx, (*parsed)->request));
}

}  // namespace graphql::http
