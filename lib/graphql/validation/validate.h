// Validation of executable documents against a schema: every rule of the
// GraphQL specification (October 2021), section 5 "Validation", after
// graphql-js 16, whose error texts the rules reproduce.
//
// A request is validated after parsing and before execution; a document with
// any validation error is not executed. Errors are graphql::GraphQLError values
// with a message and the locations of the nodes they blame (no path).
//
// Pathological documents are bounded: validation stops after
// `ValidateOptions::max_errors` errors with the additional error
// "Too many validation errors, error limit reached. Validation aborted." (also
// once the errors together pass `max_error_bytes`), fragment
// cycles are detected without unbounded recursion, and the field-merging check
// memoises the pairs of fields and fragments it has compared.
#pragma once

#include <cstddef>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql::validation {

struct ValidateOptions {
  // After this many errors validation stops and one more error says so.
  size_t max_errors = 100;
  // So it does at the error that would take the list past this size
  // (ErrorBytes(): message, locations), whatever the count.
  size_t max_error_bytes = 64 * 1024;
  // One error names at most this many locations (the first ones): the
  // duplicates of a name, the spreads of a fragment cycle.
  size_t max_error_locations = 100;
};

// Runs all specified rules over `document` (one traversal) and returns the
// errors found, in the order the rules found them; empty when the document is
// valid. Never throws; the schema must outlive the call only.
std::vector<GraphQLError> Validate(const Schema& schema, const language::Document& document,
                                   const ValidateOptions& options = {});

}  // namespace graphql::validation
