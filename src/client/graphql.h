// One GraphQL operation over a Transport: the request body, and the answer's
// data and errors as the server sent them.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "client/transport.h"

namespace taldex::client {

struct GraphQLError {
  std::string message{};
  std::vector<std::string> path{};  // field names and list indexes, as text
};

struct Answer {
  boost::json::value data{};  // null when the answer holds none
  std::vector<GraphQLError> errors{};
};

// Runs query with variables. An answer with errors is a success here: the
// caller reads them. Fails when no GraphQL answer came back: with the
// transport's text, with "the server answered with HTTP status N: FIRST LINE"
// for a status other than 200, or with "the server's answer is not a GraphQL
// answer" for a body that is not a JSON object.
base::Result<Answer> RunGraphQL(Transport& transport, std::string_view query, const boost::json::object& variables);

}  // namespace taldex::client
