// GraphQLError: the error shape of the GraphQL specification (October 2021,
// section 7.1.2 "Errors"): a message, the locations in the document it refers
// to, and for field errors the response path of the field.
//
// Errors are plain values. Locations are line and column (both 1-based) in the
// request document; a path is a list of response keys (strings) and list
// indices (integers), materialised only when an error is made.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace graphql {

struct SourceLocation {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const SourceLocation&) const = default;
};

// One step of a response path: a response key or a list index.
using PathSegment = std::variant<std::string, int64_t>;

struct GraphQLError {
  std::string message;
  std::vector<SourceLocation> locations;
  std::vector<PathSegment> path;
  // Made by a limit of the engine that refused the request before it ran
  // (tokens, nesting of the document, validation or variable errors, cost);
  // for the server's monitoring, never sent.
  bool limit = false;

  GraphQLError() = default;
  explicit GraphQLError(std::string message_text, std::vector<SourceLocation> where = {},
                        std::vector<PathSegment> at = {})
      : message(std::move(message_text)), locations(std::move(where)), path(std::move(at)) {}

  // {"message": ..., "locations": [{"line", "column"}], "path": [...]}; the last two only when present.
  boost::json::object ToJSON() const;
};

// About the bytes the error adds to an answer: its message, locations and
// path. Error lists bound their total with it.
size_t ErrorBytes(const GraphQLError& error);

// Serialises errors as the "errors" list of a response.
boost::json::array ErrorsToJSON(const std::vector<GraphQLError>& errors);

}  // namespace graphql
