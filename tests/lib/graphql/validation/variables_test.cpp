// Variables: unique, of input types, defined, used, and used where their type fits.
#include <gtest/gtest.h>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// The names are collected anew for each operation, so $x in A and $x in B do not clash.
TEST(UniqueVariableNames, Table) {
  // A repeated name gives one error that lists all its definitions, so the three $x yield one
  // entry with three places. The columns are those of the name after the dollar sign: 10 for "$x"
  // in the second case, and 11 in the last, where a space separates the two tokens.
  ExpectCases("UniqueVariableNames", UniqueVariableNamesRule,
              {
                  {"distinct variables, also across operations",
                   "query A($x: Int, $y: String) { dog { name } } query B($x: Int) { dog { name } }", {}},
                  {"duplicates",
                   "query A($x: Int, $x: Boolean, $x: String) { dog { name } } query B($y: Int, $z: Int, $y: Int) { dog { name } }",
                   {{"There can be only one variable named \"$x\".", {{1, 10}, {1, 19}, {1, 32}}},
                    {"There can be only one variable named \"$y\".", {{1, 69}, {1, 87}}}}},
                  {"name apart from its dollar sign",
                   "query A($ x: Int, $x: Int) { dog { name } }",
                   {{"There can be only one variable named \"$x\".", {{1, 11}, {1, 20}}}}},
              });
}

// List and non-null wrappers are looked through to reach the named type, so [[CatOrDog!]]! is
// judged by CatOrDog.
TEST(VariablesAreInputTypes, Table) {
  // The message prints the type with its wrappers, and the location is where the type starts, not
  // the variable: column 12 for Dog. An unknown type cannot be called input or output, so it
  // passes here.
  ExpectCases(
      "VariablesAreInputTypes", VariablesAreInputTypesRule,
      {
          {"input types", "query ($a: String, $b: [Boolean!]!, $c: ComplexInput, $d: FurColor) { dog { name } }", {}},
          {"unknown types are not reported here", "query ($a: Unknown) { dog { name } }", {}},
          {"output types",
           "query ($a: Dog, $b: [[CatOrDog!]]!, $c: Pet) { dog { name } }",
           {{"Variable \"$a\" cannot be non-input type \"Dog\".", {{1, 12}}},
            {"Variable \"$b\" cannot be non-input type \"[[CatOrDog!]]!\".", {{1, 21}}},
            {"Variable \"$c\" cannot be non-input type \"Pet\".", {{1, 41}}}}},
      });
}

// Variables belong to operations, so a fragment is checked once for each operation that reaches
// it, directly or through other fragments.
TEST(NoUndefinedVariables, Table) {
  // Each error gives the use first and then the start of the operation. When A and B share
  // fragment F and only A defines $a, the error names B, with the use at column 96 and B itself at
  // column 35. For an anonymous operation the message leaves out the "by operation" part.
  ExpectCases(
      "NoUndefinedVariables", NoUndefinedVariablesRule,
      {
          {"all defined, also in fragments and directives",
           "query Q($a: Int, $b: Boolean) { dog { isAtLocation(x: $a) ...F } } fragment F on Dog { name @skip(if: $b) }",
           {}},
          {"fragment used by two operations that both define",
           "query A($a: Int) { dog { ...F } } query B($a: Int) { dog { ...F } } fragment F on Dog { isAtLocation(x: $a) }",
           {}},
          {"undefined in a named operation",
           "query Q($a: Int) { dog { isAtLocation(x: $a, y: $b) } }",
           {{"Variable \"$b\" is not defined by operation \"Q\".", {{1, 49}, {1, 1}}}}},
          {"undefined in an anonymous operation, through fragments",
           "{ dog { ...F } } fragment F on Dog { isAtLocation(x: $a) mother { ...G } } fragment G on Dog { name @include(if: $c) }",
           {{"Variable \"$a\" is not defined.", {{1, 54}, {1, 1}}},
            {"Variable \"$c\" is not defined.", {{1, 114}, {1, 1}}}}},
          {"fragment shared by an operation that does not define",
           "query A($a: Int) { dog { ...F } } query B { dog { ...F } } fragment F on Dog { isAtLocation(x: $a) }",
           {{"Variable \"$a\" is not defined by operation \"B\".", {{1, 96}, {1, 35}}}}},
          {"inside input objects and lists",
           "{ complicatedArgs { complexArgField(complexArg: { requiredField: $r, stringListField: [$s] }) } }",
           {{"Variable \"$r\" is not defined.", {{1, 66}, {1, 1}}},
            {"Variable \"$s\" is not defined.", {{1, 88}, {1, 1}}}}},
      });
}

// A variable counts as used when its own operation, or a fragment reached from there, mentions it.
// A use in a fragment that only another operation spreads does not help.
TEST(NoUnusedVariables, Table) {
  // The location is the dollar sign of the definition, column 18 for $b in the second case,
  // whereas UniqueVariableNames points at the name behind it. In the fourth case both operations
  // define $a but only A spreads F, so B's definition at column 43 is reported.
  ExpectCases(
      "NoUnusedVariables", NoUnusedVariablesRule,
      {
          {"all used, also through fragments",
           "query Q($a: Int, $b: Boolean) { dog { isAtLocation(x: $a) ...F } } fragment F on Dog { name @skip(if: $b) }",
           {}},
          {"unused in a named operation",
           "query Q($a: Int, $b: Int) { dog { isAtLocation(x: $a) } }",
           {{"Variable \"$b\" is never used in operation \"Q\".", {{1, 18}}}}},
          {"unused in an anonymous operation",
           "query ($a: Int) { dog { name } }",
           {{"Variable \"$a\" is never used.", {{1, 8}}}}},
          {"used by a fragment another operation spreads",
           "query A($a: Int) { dog { ...F } } query B($a: Int) { dog { name } } fragment F on Dog { isAtLocation(x: $a) }",
           {{"Variable \"$a\" is never used in operation \"B\".", {{1, 43}}}}},
          {"a default value does not use a variable",
           "query ($a: Int, $b: Int = 1) { dog { isAtLocation(x: $a) } }",
           {{"Variable \"$b\" is never used.", {{1, 17}}}}},
      });
}

// The declared type has to fit the place of use: Boolean! fits where Boolean is expected, but not
// the other way round. A nullable variable may still fill a non-null place when it has a default
// other than null, or when the argument has a default of its own.
TEST(VariablesInAllowedPosition, Table) {
  // Locations are the definition and then the use, and errors follow the order of the uses, so $c
  // comes before $b in the fourth case. There $c: Int = null fails, since a null default cannot
  // rule out null. Inside [$d] the item type String is what $d must fit. Unlike a literal, a
  // single String variable does not stand for a list, so $b fails for [String]. One definition
  // used in two wrong places gives two errors.
  ExpectCases(
      "VariablesInAllowedPosition", VariablesInAllowedPositionRule,
      {
          {"matching and narrower types",
           "query ($a: Boolean!, $b: Int!, $c: [String!], $d: FurColor) { dog { name @skip(if: $a) isAtLocation(x: $b) } "
           "complicatedArgs { intArgField(intArg: $b) stringListArgField(stringListArg: $c) enumArgField(enumArg: $d) "
           "a: stringListArgField(stringListArg: [$d]) } }",
           {{"Variable \"$d\" of type \"FurColor\" used in position expecting type \"String\".", {{1, 47}, {1, 254}}}}},
          {"nullable variable with a default for a non-null position",
           "query ($a: Int = 1, $b: Boolean = true) { complicatedArgs { nonNullIntArgField(nonNullIntArg: $a) } dog { "
           "name @include(if: $b) } }",
           {}},
          {"nullable variable for a non-null argument with a default",
           "query ($a: Int) { complicatedArgs { nonNullFieldWithDefault(arg: $a) } }", {}},
          {"nullable variable for a non-null position",
           "query Q($a: Int, $b: Boolean, $c: Int = null) { complicatedArgs { nonNullIntArgField(nonNullIntArg: $a) "
           "a: nonNullIntArgField(nonNullIntArg: $c) } dog { name @skip(if: $b) } }",
           {{"Variable \"$a\" of type \"Int\" used in position expecting type \"Int!\".", {{1, 9}, {1, 101}}},
            {"Variable \"$c\" of type \"Int\" used in position expecting type \"Int!\".", {{1, 31}, {1, 142}}},
            {"Variable \"$b\" of type \"Boolean\" used in position expecting type \"Boolean!\".", {{1, 18}, {1, 169}}}}},
          {"list and item mismatches",
           "query ($a: [String], $b: String, $c: [String]) { complicatedArgs { stringListNonNullArgField("
           "stringListNonNullArg: $a) stringArgField(stringArg: $c) stringListArgField(stringListArg: $b) } }",
           {{"Variable \"$a\" of type \"[String]\" used in position expecting type \"[String!]\".",
             {{1, 8}, {1, 116}}},
            {"Variable \"$c\" of type \"[String]\" used in position expecting type \"String\".", {{1, 34}, {1, 146}}},
            {"Variable \"$b\" of type \"String\" used in position expecting type \"[String]\".", {{1, 22}, {1, 184}}}}},
          {"inside fragments and input objects",
           "query ($a: Int) { dog { ...F } complicatedArgs { complexArgField(complexArg: { requiredField: $a }) } } "
           "fragment F on Dog { name @include(if: $a) }",
           {{"Variable \"$a\" of type \"Int\" used in position expecting type \"Boolean!\".", {{1, 8}, {1, 95}}},
            {"Variable \"$a\" of type \"Int\" used in position expecting type \"Boolean!\".", {{1, 8}, {1, 143}}}}},
      });
}

}  // namespace
}  // namespace graphql::validation::testing
