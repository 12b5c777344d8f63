// Validate as a whole: all rules in one walk, the error limit, the
// introspection depth bound and the order of suggestions.
#include "graphql/validation/validate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graphql/language/parser.h"
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/specified_rules.h"
#include "graphql/validation/natural_compare.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// Runs the full rule set through the harness, where the table tests hand over one rule at a time.
// A query used here must therefore satisfy every rule except those whose errors the test expects.
std::vector<GraphQLError> ValidateAll(const std::string& query, const ValidateOptions& options = {}) {
  return RunRules(SpecifiedRules(), query, options);
}

// One broken rule would fail this test, so each declared variable is used, the fragment is spread,
// and the three operations have different names.
TEST(Validate, ValidDocumentHasNoErrors) {
  EXPECT_TRUE(ValidateAll(R"(
      query Q($id: ID, $skip: Boolean = false) {
        human(id: $id) { name pets { ...PetParts } relatives { iq } }
        catOrDog { __typename ... on Dog { barks } ... on Cat { meows } }
        complicatedArgs { complexArgField(complexArg: { requiredField: true }) }
        dog @skip(if: $skip) { isHouseTrained }
      }
      fragment PetParts on Pet { name ... on Dog { barkVolume } }
      mutation M { addDog(name: "Rex") { name } }
      subscription S { newMessage { body sender } }
    )")
                  .empty());
}

TEST(Validate, RulesReportInWalkOrder) {
  // The unknown field and the directive are reported where the walk meets them. Whether $v is used
  // is known only once its operation has ended, and whether F is spread only once the document
  // has, so $v comes third although it stands first in the text.
  auto errors = ValidateAll("query ($v: Int) { dog { unknown } cat @nope { name } } fragment F on Dog { name }");
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].message, "Cannot query field \"unknown\" on type \"Dog\".");
  EXPECT_EQ(errors[1].message, "Unknown directive \"@nope\".");
  EXPECT_EQ(errors[2].message, "Variable \"$v\" is never used.");
  EXPECT_EQ(errors[3].message, "Fragment \"F\" is never used.");
  // Column 25 is the first letter of "unknown"; columns count from 1.
  EXPECT_EQ(errors[0].locations, (std::vector<SourceLocation>{{1, 25}}));
}

TEST(Validate, StopsAfterTheErrorLimit) {
  std::string query = "{";
  for (int i = 0; i < 150; ++i) query += " f" + std::to_string(i);
  query += " }";
  auto errors = ValidateAll(query);
  // The default limit lets 100 errors through, for f0 to f99, and the notice that validation
  // stopped is added as number 101. The other 50 fields leave no trace.
  ASSERT_EQ(errors.size(), 101u);
  EXPECT_EQ(errors[99].message, "Cannot query field \"f99\" on type \"QueryRoot\".");
  EXPECT_EQ(errors[100].message, "Too many validation errors, error limit reached. Validation aborted.");
  // The notice concerns the whole document, so it points at no place in it.
  EXPECT_TRUE(errors[100].locations.empty());

  auto limited = ValidateAll(query, {.max_errors = 3});
  ASSERT_EQ(limited.size(), 4u);
  EXPECT_EQ(limited[3].message, "Too many validation errors, error limit reached. Validation aborted.");
  // Three errors reach a limit of 3 without passing it, so no notice follows. It takes a fourth,
  // as in the query above, to add one.
  EXPECT_EQ(ValidateAll("{ f1 f2 f3 }", {.max_errors = 3}).size(), 3u);
}

TEST(MaxIntrospectionDepth, Table) {
  // Two nested "fields" lists pass and a third is too deep; interfaces, possibleTypes and
  // inputFields count towards the same depth. The error sits on the __schema or __type field at
  // column 3, even when the depth is reached inside a fragment.
  ExpectCases(
      "MaxIntrospectionDepth", MaxIntrospectionDepthRule,
      {
          {"the standard depth", "{ __schema { types { fields { type { fields { name } } } } } }", {}},
          {"too deep below __schema",
           "{ __schema { types { fields { type { fields { type { fields { name } } } } } } } }",
           {{"Maximum introspection depth exceeded", {{1, 3}}}}},
          {"too deep below __type through interfaces and possible types",
           "{ __type(name: \"Pet\") { interfaces { possibleTypes { inputFields { name } } } } }",
           {{"Maximum introspection depth exceeded", {{1, 3}}}}},
          {"too deep through fragments",
           "{ __schema { types { ...A } } } fragment A on __Type { fields { type { ...B } } } "
           "fragment B on __Type { fields { type { interfaces { name } } } }",
           {{"Maximum introspection depth exceeded", {{1, 3}}}}},
          {"cyclic fragments end", "{ __schema { types { ...A } } } fragment A on __Type { name ofType { ...A } }", {}},
          {"other fields of the same names do not count",
           "{ dog { name } human { pets { name } } }", {}},
      });
}

// Chains of fragments far deeper than any real document: every rule ends,
// none recurses once per fragment without bound.
TEST(Validate, LongFragmentChainsEnd) {
  constexpr int kLength = 3000;
  std::string through_fields = "{ dog { ...F0 } }";
  std::string introspection = "{ __schema { types { ...T0 } } }";
  for (int i = 0; i < kLength; ++i) {
    // The last fragment spreads number 0 again, so each chain is also one cycle of 3000 fragments.
    std::string next = i + 1 < kLength ? std::to_string(i + 1) : "0";
    through_fields += " fragment F" + std::to_string(i) + " on Dog { name mother { ...F" + next + " } }";
    introspection += " fragment T" + std::to_string(i) + " on __Type { name ofType { ...T" + next + " } }";
  }
  // Compares only the start of a message, because the cycle error goes on to name the rest of a
  // very long path.
  auto has = [](const std::vector<GraphQLError>& errors, std::string_view prefix) {
    return std::any_of(errors.begin(), errors.end(), [&](const GraphQLError& e) { return e.message.starts_with(prefix); });
  };
  auto errors = ValidateAll(through_fields);
  // The cycle is reported from F0, the fragment where the search enters it, and F1 is the next
  // step on the way round.
  EXPECT_TRUE(has(errors, "Cannot spread fragment \"F0\" within itself via \"F1\""));

  // Nesting this deep counts as too deep, though the lists stay shallow.
  errors = ValidateAll(introspection);
  EXPECT_TRUE(has(errors, "Maximum introspection depth exceeded"));
  EXPECT_TRUE(has(errors, "Cannot spread fragment \"T0\" within itself via \"T1\""));
}

TEST(NaturalCompare, OrdersDigitRunsByValue) {
  // Plain character order would put "a10" first, as '1' sorts before '2'. Here the digits are read
  // as the numbers 2 and 10.
  EXPECT_LT(NaturalCompare("a2", "a10"), 0);
  EXPECT_GT(NaturalCompare("b", "a10"), 0);
  // Case matters, and capitals sort before small letters.
  EXPECT_LT(NaturalCompare("Name", "name"), 0);
  // When one string is the start of the other, the shorter one sorts first.
  EXPECT_LT(NaturalCompare("abc", "abcd"), 0);
  EXPECT_EQ(NaturalCompare("same", "same"), 0);
}

}  // namespace
}  // namespace graphql::validation::testing
