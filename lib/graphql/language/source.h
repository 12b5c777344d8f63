// A GraphQL document's text and its name (shown by tools; "GraphQL request" by default).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphql/error/graphql_error.h"

namespace graphql::language {

struct Source {
  std::string body;
  std::string name = "GraphQL request";
};

// The 1-based line and column of a byte offset of body. Columns count UTF-16
// code units (as graphql-js does); "\r\n", "\r" and "\n" end lines.
SourceLocation LocationOf(std::string_view body, size_t offset);
// The same, counted on from a known location at an earlier offset: reading
// many locations of one document costs no rescan from its start.
SourceLocation LocationAfter(std::string_view body, size_t known_offset, SourceLocation known, size_t offset);

}  // namespace graphql::language
