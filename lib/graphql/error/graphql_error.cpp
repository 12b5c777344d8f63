/*
 * Turns errors into the JSON objects and lists of a response, and estimates their size without
 * building that JSON. ErrorsToJSON relies on ToJSON for each entry and keeps the order of the
 * errors.
 */
#include "graphql/error/graphql_error.h"

namespace graphql {

boost::json::object GraphQLError::ToJSON() const {
  boost::json::object out;
  out["message"] = message;
  if (!locations.empty()) {
    boost::json::array list;
    for (const SourceLocation& location : locations)
      list.push_back(boost::json::object{{"line", location.line}, {"column", location.column}});
    out["locations"] = std::move(list);
  }
  if (!path.empty()) {
    boost::json::array list;
    for (const PathSegment& segment : path) {
      // Response keys become JSON strings and list indices become numbers, so a client can tell
      // the key "0" from the index 0.
      if (const auto* key = std::get_if<std::string>(&segment))
        list.push_back(boost::json::value(*key));
      else
        list.push_back(boost::json::value(std::get<int64_t>(segment)));
    }
    out["path"] = std::move(list);
  }
  return out;
}

size_t ErrorBytes(const GraphQLError& error) {
  // `{"message":""}`, `{"line":N,"column":N}` and `"",` are about 16, 32 and 3 bytes.
  size_t bytes = 16 + error.message.size() + 32 * error.locations.size();
  for (const PathSegment& segment : error.path) {
    const auto* key = std::get_if<std::string>(&segment);
    // An index counts as a flat 10 bytes, whatever its digits: the path "user", 3 adds 3 + 4 + 3 +
    // 10 = 20.
    bytes += 3 + (key != nullptr ? key->size() : 10);
  }
  return bytes;
}

boost::json::array ErrorsToJSON(const std::vector<GraphQLError>& errors) {
  boost::json::array out;
  out.reserve(errors.size());
  for (const GraphQLError& error : errors) out.push_back(error.ToJSON());
  return out;
}

}  // namespace graphql
