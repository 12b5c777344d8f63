// Fragments: names, type conditions, use, cycles and possible spreads.
#include <gtest/gtest.h>

#include <string>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// Each table test hands one rule and its rows of name, query and expected errors to ExpectCases; a
// row with an empty error list must validate. The queries are written on one line, so a location
// is {1, column} with columns counted from 1, and an edit to a query shifts the expected columns
// behind it. The rules differ in which token they point at, and the numbers pin that choice too.
// The long-chain test generates its query instead and inspects the result of RunRules itself.
TEST(UniqueFragmentNames, Table) {
  // A duplicate is one error with a location per definition, and the location is the name: columns
  // 27 and 54 are the two letters A, while the fragment keywords start at 18 and 45. Operations
  // and fragments have separate name spaces, so query A and fragment A may coexist.
  ExpectCases("UniqueFragmentNames", UniqueFragmentNamesRule,
              {
                  {"distinct fragments", "{ dog { ...A ...B } } fragment A on Dog { name } fragment B on Dog { barks }",
                   {}},
                  {"inline fragments have no names", "{ dog { ... on Dog { name } ... on Dog { barks } } }", {}},
                  {"operation may share a name", "query A { dog { ...A } } fragment A on Dog { name }", {}},
                  {"duplicate fragment",
                   "{ dog { ...A } } fragment A on Dog { name } fragment A on Dog { barks }",
                   {{"There can be only one fragment named \"A\".", {{1, 27}, {1, 54}}}}},
              });
}

TEST(KnownTypeNames, Table) {
  // Locations are the bare type name inside its wrappers: in [Strin!] column 36 is the S, one past
  // the bracket. Closer suggestions come first, Pet being one edit from Peat and Cat two; Cow is
  // two edits from both Cat and Dog, which are expected in alphabetical order.
  ExpectCases(
      "KnownTypeNames", KnownTypeNamesRule,
      {
          {"known types", "query Q($v: String, $w: [FurColor!]) { dog { ... on Pet { name } ...F } } fragment F on Dog { name }",
           {}},
          {"unknown types with suggestions",
           "query Q($v: JumbledUpLetters, $w: [Strin!]) { dog { ... on Badger { name } ...F } } fragment F on Peat { name }",
           {{"Unknown type \"JumbledUpLetters\".", {{1, 13}}},
            {"Unknown type \"Strin\". Did you mean \"String\"?", {{1, 36}}},
            {"Unknown type \"Badger\".", {{1, 60}}},
            {"Unknown type \"Peat\". Did you mean \"Pet\" or \"Cat\"?", {{1, 99}}}}},
          {"standard types may be named in type definitions", "type Extra { a: Float b: __Schema } { dog { name } }",
           {}},
          {"unknown types in type definitions",
           "type Extra implements Node { a: Unknown } union U = Dog | Cow { dog { name } }",
           {{"Unknown type \"Node\".", {{1, 23}}},
            {"Unknown type \"Unknown\".", {{1, 33}}},
            {"Unknown type \"Cow\". Did you mean \"Cat\" or \"Dog\"?", {{1, 59}}}}},
          {"types defined in the document are known", "type Cow { name: String } fragment F on Cow { name } { ...F }",
           {}},
      });
}

TEST(FragmentsOnCompositeTypes, Table) {
  // The error points at the type of the condition, column 15 after "fragment A on ", and names the
  // fragment if it has a name. A condition on an unknown type passes because KnownTypeNames
  // reports it, which keeps one mistake from giving two errors.
  ExpectCases(
      "FragmentsOnCompositeTypes", FragmentsOnCompositeTypesRule,
      {
          {"object, interface and union conditions",
           "fragment A on Dog { name } fragment B on Pet { name } fragment C on CatOrDog { __typename } "
           "fragment D on Pet { ... on Dog { barks } ... { name } }",
           {}},
          {"unknown types are not reported here", "fragment A on Unknown { name }", {}},
          {"scalar condition",
           "fragment A on Boolean { bad }",
           {{"Fragment \"A\" cannot condition on non composite type \"Boolean\".", {{1, 15}}}}},
          {"enum and input object conditions",
           "fragment A on FurColor { bad } fragment B on ComplexInput { stringField }",
           {{"Fragment \"A\" cannot condition on non composite type \"FurColor\".", {{1, 15}}},
            {"Fragment \"B\" cannot condition on non composite type \"ComplexInput\".", {{1, 46}}}}},
          {"inline fragment on a scalar",
           "fragment A on Cat { ... on String { bad } }",
           {{"Fragment cannot condition on non composite type \"String\".", {{1, 28}}}}},
      });
}

TEST(NoUnusedFragments, Table) {
  // Use means reachable from an operation, not merely spread somewhere: C is spread by B, but
  // nothing reaches B, so both are reported. Locations are the start of the definition, such as 45
  // for B, not the name as in UniqueFragmentNames.
  ExpectCases(
      "NoUnusedFragments", NoUnusedFragmentsRule,
      {
          {"all used, also through other fragments",
           "{ human(id: 4) { ...H } } fragment H on Human { name ...P } fragment P on Human { pets { name } }", {}},
          {"used by any operation",
           "query A { dog { ...D } } query B { cat { ...C } } fragment D on Dog { name } fragment C on Cat { name }",
           {}},
          {"unused fragments, also those only used by unused ones",
           "{ dog { ...A } } fragment A on Dog { name } fragment B on Dog { ...C } fragment C on Dog { barks }",
           {{"Fragment \"B\" is never used.", {{1, 45}}}, {"Fragment \"C\" is never used.", {{1, 72}}}}},
          {"unused cycle",
           "{ dog { name } } fragment A on Dog { ...B } fragment B on Dog { ...A }",
           {{"Fragment \"A\" is never used.", {{1, 18}}}, {"Fragment \"B\" is never used.", {{1, 45}}}}},
      });
}

TEST(KnownFragmentNames, Table) {
  // Column 12 is the name just behind the dots at 9 to 11. Spreads inside a fragment are checked
  // whether or not an operation reaches it: Missing is reported although nothing spreads A.
  ExpectCases("KnownFragmentNames", KnownFragmentNamesRule,
              {
                  {"known fragments", "{ dog { ...A ... on Dog { ...A } } } fragment A on Dog { name }", {}},
                  {"unknown fragments",
                   "{ dog { ...Unknown ... on Dog { ...AlsoUnknown } } } fragment A on Dog { ...Missing }",
                   {{"Unknown fragment \"Unknown\".", {{1, 12}}},
                    {"Unknown fragment \"AlsoUnknown\".", {{1, 36}}},
                    {"Unknown fragment \"Missing\".", {{1, 77}}}}},
              });
}

TEST(NoFragmentCycles, Table) {
  // Locations are the spreads along the cycle in walking order, and the via list names the
  // fragments passed before coming back to the first. A cycle of n fragments thus has n locations
  // and n - 1 names: A, B, C gives columns 21, 48 and 75, via B and C. In the last row A leads
  // into the cycle without being on it, so its spread at 21 is left out and the error is about B.
  ExpectCases(
      "NoFragmentCycles", NoFragmentCyclesRule,
      {
          {"no cycles", "fragment A on Dog { ...B ...B } fragment B on Dog { name ...C } fragment C on Dog { name }", {}},
          {"spreading the same fragment twice side by side", "fragment A on Dog { ...B mother { ...B } } fragment B on Dog { name }", {}},
          {"unknown fragments are not followed", "fragment A on Dog { ...Unknown }", {}},
          {"spreading itself",
           "fragment A on Dog { ...A }",
           {{"Cannot spread fragment \"A\" within itself.", {{1, 21}}}}},
          {"spreading itself deep down",
           "fragment A on Dog { mother { ... on Dog { ...A } } }",
           {{"Cannot spread fragment \"A\" within itself.", {{1, 43}}}}},
          {"cycle of two",
           "fragment A on Dog { ...B } fragment B on Dog { ...A }",
           {{"Cannot spread fragment \"A\" within itself via \"B\".", {{1, 21}, {1, 48}}}}},
          {"cycle of three, reported once",
           "fragment A on Dog { ...B } fragment B on Dog { ...C } fragment C on Dog { ...A }",
           {{"Cannot spread fragment \"A\" within itself via \"B\", \"C\".", {{1, 21}, {1, 48}, {1, 75}}}}},
          {"several cycles through one fragment",
           "fragment A on Dog { ...B ...C } fragment B on Dog { ...A } fragment C on Dog { ...A }",
           {{"Cannot spread fragment \"A\" within itself via \"B\".", {{1, 21}, {1, 53}}},
            {"Cannot spread fragment \"A\" within itself via \"C\".", {{1, 26}, {1, 80}}}}},
          {"cycle that does not include the first fragment",
           "fragment A on Dog { ...B } fragment B on Dog { ...C } fragment C on Dog { ...B }",
           {{"Cannot spread fragment \"B\" within itself via \"C\".", {{1, 48}, {1, 75}}}}},
      });
}

// A chain of fragments far longer than any thread stack would survive with
// one call per fragment.
TEST(NoFragmentCycles, LongChainEndsWithOneError) {
  constexpr int kLength = 20000;
  std::string query = "{ dog { ...F0 } }";
  for (int i = 0; i < kLength; ++i) {
    // The modulo closes the ring: F19999 spreads F0, since (19999 + 1) % 20000 is 0.
    query += " fragment F" + std::to_string(i) + " on Dog { ...F" + std::to_string((i + 1) % kLength) + " }";
  }
  RuleFactory rules[] = {NoFragmentCyclesRule};
  auto errors = RunRules(rules, query);
  // All the fragments lie on one cycle, so a walk starting from a later one must not report it
  // again. The assertion ends the test on a mismatch because errors[0] is read below.
  ASSERT_EQ(errors.size(), 1u);
  // F0 is the start, which leaves 19,999 fragments for the via list; with F1 to F100 written out,
  // 19,999 - 100 = 19,899 remain for the closing count.
  EXPECT_TRUE(errors[0].message.starts_with("Cannot spread fragment \"F0\" within itself via \"F1\", \"F2\","));
  // The error names the first 100 spreads of the cycle, not all 20,000.
  EXPECT_TRUE(errors[0].message.ends_with(", \"F99\", \"F100\", and 19899 more.")) << errors[0].message.substr(0, 200);
  EXPECT_EQ(errors[0].locations.size(), 100u);
}

TEST(PossibleFragmentSpreads, Table) {
  // A spread is possible if the surrounding type and the condition have an object type in common.
  // Errors name the surrounding type first and point at the spread, not at the definition: H is
  // reported at column 70, inside B. In the last row the spread on DogOrHuman passes within Pet,
  // and the one on HumanOrAlien at 116 is reported.
  ExpectCases(
      "PossibleFragmentSpreads", PossibleFragmentSpreadsRule,
      {
          {"same object, interface and union overlaps",
           "fragment A on Dog { ... on Dog { name } ...B ...C ...D } fragment B on Pet { name } "
           "fragment C on CatOrDog { __typename } fragment D on Being { name }",
           {}},
          {"interface within union and union within interface",
           "fragment A on CatOrDog { ... on Pet { name } } fragment B on Pet { ... on CatOrDog { __typename } }", {}},
          {"unknown fragments and types are not reported here", "fragment A on Dog { ...Unknown ... on Unknown { x } }",
           {}},
          {"different objects",
           "fragment A on Dog { ... on Cat { meows } ...C } fragment C on Cat { meows }",
           {{"Fragment cannot be spread here as objects of type \"Dog\" can never be of type \"Cat\".", {{1, 21}}},
            {"Fragment \"C\" cannot be spread here as objects of type \"Dog\" can never be of type \"Cat\".",
             {{1, 42}}}}},
          {"object outside an interface or union",
           "fragment A on Pet { ... on Human { name } } fragment B on CatOrDog { ...H } fragment H on Human { name }",
           {{"Fragment cannot be spread here as objects of type \"Pet\" can never be of type \"Human\".", {{1, 21}}},
            {"Fragment \"H\" cannot be spread here as objects of type \"CatOrDog\" can never be of type \"Human\".",
             {{1, 70}}}}},
          {"unions and interfaces without common types",
           "fragment A on CatOrDog { ... on HumanOrAlien { __typename } } fragment B on Pet { ... on DogOrHuman { "
           "__typename } ... on HumanOrAlien { __typename } }",
           {{"Fragment cannot be spread here as objects of type \"CatOrDog\" can never be of type \"HumanOrAlien\".",
             {{1, 26}}},
            {"Fragment cannot be spread here as objects of type \"Pet\" can never be of type \"HumanOrAlien\".",
             {{1, 116}}}}},
      });
}

}  // namespace
}  // namespace graphql::validation::testing
