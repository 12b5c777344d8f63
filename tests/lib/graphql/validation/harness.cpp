/*
 * Runs validation rules over query strings and compares the errors with those a test table
 * expects. ExpectCases takes each row through Record and RunRules, reduces the result to messages
 * and positions with Actual, and compares it with Same; Describe prints both sides on a mismatch.
 * All runs share one schema, which is loaded on first use.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "graphql/language/parser.h"
#include "graphql/validation/specified_rules.h"

namespace graphql::validation::testing {
namespace {

std::shared_ptr<const Schema> LoadSchema() {
  std::ifstream in(TALDEX_VALIDATION_TEST_SCHEMA);
  std::string sdl(std::istreambuf_iterator<char>(in), {});
  // The error branch below records the reason as a test failure, so a broken schema file shows up
  // with its parser message.
  auto schema = Schema::Parse(sdl);
  if (!schema) {
    ADD_FAILURE() << "test schema: " << schema.error().message();
    return nullptr;
  }
  return *schema;
}

std::vector<ExpectedError> Actual(const std::vector<GraphQLError>& errors) {
  std::vector<ExpectedError> out;
  for (const GraphQLError& error : errors) {
    // Only the message and locations are kept; anything else an error carries is not compared.
    ExpectedError e{error.message, {}};
    for (const SourceLocation& at : error.locations) e.locations.emplace_back(at.line, at.column);
    out.push_back(std::move(e));
  }
  return out;
}

std::string Describe(const std::vector<ExpectedError>& errors) {
  std::string out;
  for (const ExpectedError& error : errors) {
    out += "  " + error.message;
    for (auto [line, column] : error.locations) out += " (" + std::to_string(line) + ":" + std::to_string(column) + ")";
    out += "\n";
  }
  return out.empty() ? "  (no errors)\n" : out;
}

// Order counts for both errors and locations, so a table row must list them in the order the rule
// reports them.
bool Same(const std::vector<ExpectedError>& a, const std::vector<ExpectedError>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].message != b[i].message || a[i].locations != b[i].locations) return false;
  }
  return true;
}

// Appends the case to the file named by TALDEX_VALIDATION_CASES_OUT, if any.
void Record(const char* rule_name, const RuleCase& c) {
  const char* path = std::getenv("TALDEX_VALIDATION_CASES_OUT");
  // A variable that is set but empty also turns recording off.
  if (path == nullptr || *path == '\0') return;
  boost::json::array errors;
  for (const ExpectedError& error : c.errors) {
    boost::json::array locations;
    for (auto [line, column] : error.locations) locations.push_back({{"line", line}, {"column", column}});
    errors.push_back({{"message", error.message}, {"locations", locations}});
  }
  boost::json::object line{{"rule", rule_name}, {"name", c.name}, {"query", c.query}, {"errors", errors}};
  std::ofstream(path, std::ios::app) << boost::json::serialize(line) << "\n";
}

}  // namespace

const Schema& TestSchema() {
  // The static pointer keeps the schema alive until the program ends, so the returned reference
  // stays valid between tests.
  static const std::shared_ptr<const Schema> schema = LoadSchema();
  return *schema;
}

std::vector<GraphQLError> RunRules(std::span<const RuleFactory> rules, const std::string& query,
                                   const ValidateOptions& options) {
  auto document = language::Parse(query);
  if (!document) {
    ADD_FAILURE() << "syntax error in test query: " << document.error().message << "\n" << query;
    // The failure is already recorded, so a case that expects no errors cannot pass on an
    // unparsable query.
    return {};
  }
  return ValidateWithRules(TestSchema(), *document, rules, options);
}

void ExpectCases(const char* rule_name, RuleFactory rule, const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Recorded before the check, so failing cases are written too.
    Record(rule_name, c);
    RuleFactory rules[] = {rule};
    std::vector<ExpectedError> actual = Actual(RunRules(rules, c.query));
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_TRUE(Same(actual, c.errors)) << "query:\n" << c.query << "\nexpected:\n"
                                        << Describe(c.errors) << "actual:\n"
                                        << Describe(actual);
  }
}

}  // namespace graphql::validation::testing
