// Splitting and decoding request targets (internal to the HTTP layer).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace http {

struct Target {
  std::string path;   // percent-decoded
  std::string query;  // still encoded, without "?"
};

// Origin form ("/a/b?x=1"), absolute form ("http://host/a?x=1", path "/" when
// empty) or "*". Fails for anything else and for broken percent-encoding.
base::Result<Target> ParseTarget(std::string_view target);

// "a=1&b=x+y" as {{"a","1"},{"b","x y"}}; a pair without "=" has an empty value;
// broken percent-escapes stay as they are.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);

}  // namespace http
