/*
 * Answers lookups from the parsed request on demand: cookie names compare case-sensitively, and
 * the query is parsed anew per call.
 */
#include "http/request.h"

#include "http/target.h"

namespace http {

std::optional<std::string> Request::Cookie(std::string_view name) const {
  for (const auto& [key, value] : cookies)
    if (key == name) return value;
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> Request::QueryParams() const { return ParseQuery(query); }

}  // namespace http
