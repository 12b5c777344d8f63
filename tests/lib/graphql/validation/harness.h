// The validation test harness: one test schema (test_schema.graphql) and
// tables of cases per rule, each a query with the errors the rule must
// report (message and locations), in the manner of graphql-js's harness.
//
// With TALDEX_VALIDATION_CASES_OUT set to a file name, every case checked is
// also appended there as a JSON line, so that tools/conformance/rule_cases.js
// can check the same tables against graphql-js's rules.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/type/schema.h"
#include "graphql/validation/rule.h"
#include "graphql/validation/validate.h"

namespace graphql::validation::testing {

struct ExpectedError {
  std::string message;
  std::vector<std::pair<uint32_t, uint32_t>> locations;  // line, column
};

struct RuleCase {
  std::string name;
  std::string query;
  std::vector<ExpectedError> errors;  // empty: the query is valid
};

const Schema& TestSchema();

// Parses query (the test fails on a syntax error) and validates it.
std::vector<GraphQLError> RunRules(std::span<const RuleFactory> rules, const std::string& query,
                                   const ValidateOptions& options = {});

// Checks every case of a table with one rule; `rule_name` is graphql-js's
// name of the rule without "Rule" (for the cross-check against graphql-js).
void ExpectCases(const char* rule_name, RuleFactory rule, const std::vector<RuleCase>& cases);

}  // namespace graphql::validation::testing
