#include "graphql/http/handler.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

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

Response Answer(const ExecutionResult& result, AnswerType type) {
  try {
    if (type == AnswerType::kJson) return Response{200, std::string(kJsonType), result.Serialize()};
    // Without data the request failed as a whole, before execution.
    return Response{result.has_data() ? 200 : 400, std::string(kGraphQLResponseType), result.Serialize()};
  } catch (const std::exception& exception) {
    return PlainText(500, exception.what());
  }
}

Response Handle(const Executor& executor, std::string_view body, const base::Context& ctx, AnswerType type) {
  auto parsed = ParseBody(body);
  if (!parsed) return std::move(parsed.error());
  return Answer(executor.Execute(ctx, (*parsed)->request), type);
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The part of a media type (or range) before its parameters.
std::string_view Essence(std::string_view type) { return Trimmed(type.substr(0, type.find(';'))); }

// The weight ("q") of one element of an Accept header: 1 without one, none
// when it is no number from 0 to 1.
std::optional<double> Weight(std::string_view element) {
  size_t at = element.find(';');
  while (at != std::string_view::npos) {
    element.remove_prefix(at + 1);
    at = element.find(';');
    const std::string_view parameter = Trimmed(element.substr(0, at));
    if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q' || parameter[1] != '=')
      continue;
    const std::string_view number = parameter.substr(2);
    double q = -1;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), q);
    if (error != std::errc() || end != number.data() + number.size() || q < 0 || q > 1) return std::nullopt;
    return q;
  }
  return 1.0;
}

// How an Accept header ranks one media type: the weight of its most specific
// range (the type itself, then "application/*", then "*/*"), and where the
// type itself is named; a weight of -1 when nothing names it.
struct Rank {
  double weight = -1;
  int specificity = -1;
  size_t position = SIZE_MAX;
};

void Consider(Rank& rank, std::string_view range, double weight, size_t position, std::string_view type) {
  int specificity = -1;
  if (SameIgnoringCase(range, type)) specificity = 2;
  else if (SameIgnoringCase(range, "application/*")) specificity = 1;
  else if (range == "*/*") specificity = 0;
  if (specificity < rank.specificity || specificity < 0) return;
  if (specificity > rank.specificity) {
    rank = Rank{weight, specificity, specificity == 2 ? position : SIZE_MAX};
    return;
  }
  rank.weight = std::max(rank.weight, weight);
}

}  // namespace

AnswerType AnswerTypeFor(std::optional<std::string_view> accept) {
  if (!accept) return AnswerType::kJson;
  Rank json, graphql;
  std::string_view rest = *accept;
  for (size_t position = 0; !rest.empty(); ++position) {
    const size_t comma = rest.find(',');
    const std::string_view element = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto weight = Weight(element);
    if (!weight) continue;
    const std::string_view range = Essence(element);
    Consider(json, range, *weight, position, kJsonType);
    Consider(graphql, range, *weight, position, kGraphQLResponseType);
  }
  if (graphql.weight <= 0) return AnswerType::kJson;
  if (graphql.weight != json.weight) return graphql.weight > json.weight ? AnswerType::kGraphQLResponse : AnswerType::kJson;
  // Equal weights: the type named, and named first, wins; a wildcard alone
  // keeps the plain type.
  return graphql.position < json.position ? AnswerType::kGraphQLResponse : AnswerType::kJson;
}

bool IsRequestBodyType(std::string_view content_type) {
  const std::string_view essence = Essence(content_type);
  return SameIgnoringCase(essence, kJsonType) || SameIgnoringCase(essence, kGraphQLResponseType);
}

Response UnsupportedBody() {
  return PlainText(415, "send the request as a JSON body with Content-Type: application/json\n");
}

}  // namespace graphql::http
