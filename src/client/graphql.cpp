/*
 * Wraps a query and its variables in a JSON request, posts it, and splits the reply into data and
 * errors. Transport failures, statuses other than 200 and replies that are not JSON objects fail
 * the call. Errors reported inside a GraphQL reply do not: they are returned beside the data, and
 * the caller judges them.
 */
#include "client/graphql.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

namespace taldex::client {
namespace {

// Answers other than JSON (a proxy's error page, the server's plain-text 400)
// are cut to their first line, and that to a screenful.
std::string FirstLine(std::string_view body) {
  constexpr size_t kMostShown = 200;
  // Without a line feed, find gives npos and substr keeps the whole body.
  std::string_view line = body.substr(0, body.find('\n'));
  if (line.size() > kMostShown) return std::string(line.substr(0, kMostShown)) + "…";
  return std::string(line);
}

// List indexes become decimal text, so ["posts", 3, "time"] gives "posts", "3", "time". A missing
// path gives an empty list.
std::vector<std::string> PathOf(const boost::json::value* path) {
  std::vector<std::string> out;
  if (path == nullptr || !path->is_array()) return out;
  for (const boost::json::value& part : path->get_array()) {
    if (part.is_string()) {
      out.emplace_back(part.get_string());
    } else if (part.is_int64()) {
      out.push_back(std::to_string(part.get_int64()));
    }
  }
  return out;
}

}  // namespace

base::Result<Answer> RunGraphQL(Transport& transport, std::string_view query, const boost::json::object& variables) {
  boost::json::object request;
  request["query"] = query;
  request["variables"] = variables;
  auto http = transport.Post(boost::json::serialize(request));
  if (!http) return base::Fail(http.error());
  // The transport reports success for any status, so it is checked here.
  if (http->status != 200) {
    const std::string line = FirstLine(http->body);
    return base::Fail(line.empty() ? fmt::format("the server answered with HTTP status {}", http->status)
                                   : fmt::format("the server answered with HTTP status {}: {}", http->status, line));
  }
  boost::system::error_code error;
  boost::json::value parsed = boost::json::parse(http->body, error);
  if (error || !parsed.is_object()) return base::Fail("the server's answer is not a GraphQL answer");

  Answer answer;
  boost::json::object& object = parsed.get_object();
  if (boost::json::value* data = object.if_contains("data")) answer.data = std::move(*data);
  if (const boost::json::value* errors = object.if_contains("errors"); errors != nullptr && errors->is_array()) {
    for (const boost::json::value& entry : errors->get_array()) {
      GraphQLError item;
      if (entry.is_object()) {
        const boost::json::object& fields = entry.get_object();
        if (const boost::json::value* message = fields.if_contains("message"); message && message->is_string()) {
          item.message = message->get_string();
        }
        item.path = PathOf(fields.if_contains("path"));
      }
      // Added even when the entry had no readable message or path, so an empty errors list means
      // that the server listed none.
      answer.errors.push_back(std::move(item));
    }
  }
  return answer;
}

}  // namespace taldex::client
