#include "graphql/http/handler.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace graphql::http {
namespace {

Response PlainText(int status, std::string text) {
  return Response{status, "text/plain; charset=utf-8", std::move(text)};
}

}  // namespace

Response Handle(const Executor& executor, std::string_view body, const base::Context& ctx) {
  boost::system::error_code error;
  boost::json::value parsed = boost::json::parse(body, error);
  if (error) return PlainText(400, error.message() + "\n");
  if (!parsed.is_object()) return PlainText(400, "the request body must be a JSON object\n");
  const boost::json::object& object = parsed.get_object();

  // Keys left out (or null) count as empty; a key of another type is refused.
  auto string_member = [&](std::string_view key, std::string_view& out) -> bool {
    const boost::json::value* value = object.if_contains(key);
    if (value == nullptr || value->is_null()) return true;
    if (!value->is_string()) return false;
    out = value->get_string();
    return true;
  };
  Request request;
  if (!string_member("query", request.query)) return PlainText(400, "\"query\" must be a string\n");
  if (!string_member("operationName", request.operation_name))
    return PlainText(400, "\"operationName\" must be a string\n");
  if (const boost::json::value* variables = object.if_contains("variables");
      variables != nullptr && !variables->is_null()) {
    if (!variables->is_object()) return PlainText(400, "\"variables\" must be an object\n");
    request.variables = variables->get_object();
  }

  ExecutionResult result = executor.Execute(ctx, request);
  try {
    return Response{200, "application/json", result.Serialize()};
  } catch (const std::exception& exception) {
    return PlainText(500, exception.what());
  }
}

}  // namespace graphql::http
