// The rule list that Validate runs, and validation with a chosen list of
// rules (for tests of single rules and for callers that add their own).
#pragma once

#include <span>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"
#include "graphql/validation/rule.h"
#include "graphql/validation/validate.h"

namespace graphql::validation {

// Every rule of section 5 of the GraphQL specification, in graphql-js's order.
std::span<const RuleFactory> SpecifiedRules();

// Validate with `rules` instead of the specified ones.
std::vector<GraphQLError> ValidateWithRules(const Schema& schema, const language::Document& document,
                                            std::span<const RuleFactory> rules, const ValidateOptions& options = {});

}  // namespace graphql::validation
