// Directives: known, in valid locations, unique per location.
#include <gtest/gtest.h>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// Locations are 1-based line and column, counted in the query after C++ unescaping, so an escaped
// quote takes one column. In the unknown row, "{ dog " fills columns 1 to 6, which puts @unknown
// at 7. Editing the text before a directive therefore shifts the numbers of every error after it
// on that line.
TEST(KnownDirectives, Table) {
  // The misplaced row uses directives named after one location in another, so the message shows
  // which location the rule worked out for the node. In the type definition row, @deprecated
  // passes on an argument and on a field but not on the object, which gives the error at column 8.
  // The last row expects a directive defined beside the operation to count as known.
  ExpectCases(
      "KnownDirectives", KnownDirectivesRule,
      {
          {"directives in their locations",
           "query Q($v: Int @onVariableDefinition) @onQuery { dog @onField { name @skip(if: true) ...F @onFragmentSpread "
           "... @onInlineFragment { barks } } } fragment F on Dog @onFragmentDefinition { name } "
           "mutation M @onMutation { addDog(name: \"x\") { name } } subscription S @onSubscription { newMessage { body } }",
           {}},
          {"unknown directives",
           "{ dog @unknown(directive: \"value\") { name @unknown2 } }",
           {{"Unknown directive \"@unknown\".", {{1, 7}}}, {"Unknown directive \"@unknown2\".", {{1, 43}}}}},
          {"misplaced directives",
           "query Q($v: Int @onQuery) @onField { dog @onQuery { ...F @onInlineFragment ... @onFragmentSpread { name } } "
           "} fragment F on Dog @onField { name } mutation M @onQuery { addDog(name: \"x\") { name } }",
           {{"Directive \"@onQuery\" may not be used on VARIABLE_DEFINITION.", {{1, 17}}},
            {"Directive \"@onField\" may not be used on QUERY.", {{1, 27}}},
            {"Directive \"@onQuery\" may not be used on FIELD.", {{1, 42}}},
            {"Directive \"@onInlineFragment\" may not be used on FRAGMENT_SPREAD.", {{1, 58}}},
            {"Directive \"@onFragmentSpread\" may not be used on INLINE_FRAGMENT.", {{1, 80}}},
            {"Directive \"@onField\" may not be used on FRAGMENT_DEFINITION.", {{1, 129}}},
            {"Directive \"@onQuery\" may not be used on MUTATION.", {{1, 158}}}}},
          {"directives in type definitions",
           "type T @deprecated { f(a: Int @deprecated @onField): String @deprecated } { dog { name } }",
           {{"Directive \"@deprecated\" may not be used on OBJECT.", {{1, 8}}},
            {"Directive \"@onField\" may not be used on ARGUMENT_DEFINITION.", {{1, 43}}}}},
          {"directives defined in the document", "directive @mine on FIELD { dog @mine { name } }", {}},
      });
}

// A repeated directive is paired with its first use, not with the one before it. Three @onField at
// columns 7, 16 and 25 give two errors, 7 with 16 and 7 with 25, and no error for 16 with 25.
TEST(UniqueDirectivesPerLocation, Table) {
  // Uses on separate nodes do not clash, as @skip on name and on barks shows. A type and its
  // extension are the exception: they are separate definitions in the text, yet @deprecated at
  // columns 8 and 45 is one duplicate because both belong to T. Unknown directives give no error
  // here; the KnownDirectives table expects the report for them.
  ExpectCases(
      "UniqueDirectivesPerLocation", UniqueDirectivesPerLocationRule,
      {
          {"distinct directives, and the same one in other places",
           "fragment F on Dog @onFragmentDefinition { name @skip(if: true) @include(if: true) barks @skip(if: true) }",
           {}},
          {"repeatable directives", "{ dog @repeatable @repeatable { name } }", {}},
          {"unknown directives are not counted", "{ dog @unknown @unknown { name } }", {}},
          {"duplicates",
           "{ dog @onField @onField @onField { name @skip(if: true) @skip(if: false) } }",
           {{"The directive \"@onField\" can only be used once at this location.", {{1, 7}, {1, 16}}},
            {"The directive \"@onField\" can only be used once at this location.", {{1, 7}, {1, 25}}},
            {"The directive \"@skip\" can only be used once at this location.", {{1, 41}, {1, 57}}}}},
          {"duplicates on fragments and variables",
           "query ($v: Int @onVariableDefinition @onVariableDefinition) { dog { ...F @onFragmentSpread "
           "@onFragmentSpread } } fragment F on Dog { name }",
           {{"The directive \"@onVariableDefinition\" can only be used once at this location.",
             {{1, 16}, {1, 38}}},
            {"The directive \"@onFragmentSpread\" can only be used once at this location.", {{1, 74}, {1, 92}}}}},
          {"type and its extension share the location",
           "type T @deprecated { f: Int } extend type T @deprecated { g: Int } { dog { name } }",
           {{"The directive \"@deprecated\" can only be used once at this location.", {{1, 8}, {1, 45}}}}},
      });
}

}  // namespace
}  // namespace graphql::validation::testing
