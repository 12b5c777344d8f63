// Values: literals of the expected type, unique input object fields.
#include <gtest/gtest.h>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// The empty list after each query means that no error is expected. Only the named rule runs, which
// is why a query may leave $x and $y unused here without failing. The aliases a and b let one
// field appear twice with different arguments in the same selection.
TEST(ValuesOfCorrectType, ValidLiterals) {
  // -2147483648 is the lowest 32-bit integer and must pass. Float takes an integer literal, and ID
  // takes both integers and strings. The single value "one" stands for a list of one item, and
  // null is accepted as an item because the items of that list are nullable. A String variable in
  // an Int position passes because this rule looks at literals only, and an unknown argument has
  // no expected type to compare with.
  ExpectCases(
      "ValuesOfCorrectType", ValuesOfCorrectTypeRule,
      {
          {"scalars",
           "{ complicatedArgs { intArgField(intArg: -2147483648) stringArgField(stringArg: \"\"\"block\"\"\") "
           "booleanArgField(booleanArg: false) floatArgField(floatArg: 1) a: floatArgField(floatArg: -1.5e3) "
           "idArgField(idArg: 1) b: idArgField(idArg: \"x\") enumArgField(enumArg: SPOTTED) } }",
           {}},
          {"nulls where nullable",
           "{ complicatedArgs { intArgField(intArg: null) enumArgField(enumArg: null) complexArgField(complexArg: "
           "{ requiredField: true, intField: null }) } }",
           {}},
          {"lists, and single values for lists",
           "{ complicatedArgs { stringListArgField(stringListArg: [\"a\", null, \"b\"]) a: stringListArgField("
           "stringListArg: \"one\") stringListNonNullArgField(stringListNonNullArg: [\"a\"]) } }",
           {}},
          {"input objects with required and defaulted fields",
           "{ complicatedArgs { complexArgField(complexArg: { requiredField: false, stringListField: [\"x\"] }) } }",
           {}},
          {"variables are checked elsewhere",
           "query ($a: String) { complicatedArgs { intArgField(intArg: $a) complexArgField(complexArg: "
           "{ requiredField: $a }) } }",
           {}},
          {"unknown arguments are not checked", "{ complicatedArgs { intArgField(unknown: \"x\") } }", {}},
          {"custom directive arguments and defaults",
           "query ($x: Int = 3, $y: FurColor = BROWN) { dog { name @withArgs(required: 1, nullable: null) } }", {}},
      });
}

// Errors are expected in the order of the text, each at the value that does not fit. In the first
// case, column 44 is the opening quote of "3". The numbers there lie one step outside the 32-bit
// range on either side, and 3.0 is refused for Int because the kind of the literal decides, not
// whether its value is whole.
TEST(ValuesOfCorrectType, InvalidLiterals) {
  // A list is checked item by item, so ["a", 2, ["c"]] gives one error for 2 and one for ["c"],
  // while a list given for Int is refused as a whole. A missing required field is reported at the
  // object's opening brace, column 49, ahead of errors in the fields. The misspelled requierdField
  // thus causes two errors: the required field is missing, and the given name is unknown. PURPLE
  // resembles no enum value closely enough for a suggestion, while brown does.
  ExpectCases(
      "ValuesOfCorrectType", ValuesOfCorrectTypeRule,
      {
          {"strings, floats and out of range numbers for Int",
           "{ complicatedArgs { a: intArgField(intArg: \"3\") b: intArgField(intArg: 3.0) c: intArgField(intArg: "
           "2147483648) d: intArgField(intArg: -2147483649) } }",
           {{"Int cannot represent non-integer value: \"3\"", {{1, 44}}},
            {"Int cannot represent non-integer value: 3.0", {{1, 72}}},
            {"Int cannot represent non 32-bit signed integer value: 2147483648", {{1, 100}}},
            {"Int cannot represent non 32-bit signed integer value: -2147483649", {{1, 135}}}}},
          {"wrong kinds for String, Boolean, Float and ID",
           "{ complicatedArgs { stringArgField(stringArg: 1) booleanArgField(booleanArg: \"true\") floatArgField("
           "floatArg: \"1.5\") idArgField(idArg: 1.5) a: idArgField(idArg: true) } }",
           {{"String cannot represent a non string value: 1", {{1, 47}}},
            {"Boolean cannot represent a non boolean value: \"true\"", {{1, 78}}},
            {"Float cannot represent non numeric value: \"1.5\"", {{1, 110}}},
            {"ID cannot represent a non-string and non-integer value: 1.5", {{1, 135}}},
            {"ID cannot represent a non-string and non-integer value: true", {{1, 161}}}}},
          {"enums",
           "{ complicatedArgs { a: enumArgField(enumArg: \"BROWN\") b: enumArgField(enumArg: brown) c: enumArgField("
           "enumArg: PURPLE) d: enumArgField(enumArg: 2) } }",
           {{"Enum \"FurColor\" cannot represent non-enum value: \"BROWN\". Did you mean the enum value \"BROWN\"?",
             {{1, 46}}},
            {"Value \"brown\" does not exist in \"FurColor\" enum. Did you mean the enum value \"BROWN\"?", {{1, 80}}},
            {"Value \"PURPLE\" does not exist in \"FurColor\" enum.", {{1, 112}}},
            {"Enum \"FurColor\" cannot represent non-enum value: 2.", {{1, 145}}}}},
          {"null for non-null",
           "{ complicatedArgs { nonNullIntArgField(nonNullIntArg: null) stringListNonNullArgField("
           "stringListNonNullArg: [\"a\", null]) } }",
           {{"Expected value of type \"Int!\", found null.", {{1, 55}}},
            {"Expected value of type \"String!\", found null.", {{1, 115}}}}},
          {"wrong item types in lists",
           "{ complicatedArgs { stringListArgField(stringListArg: [\"a\", 2, [\"c\"]]) } }",
           {{"String cannot represent a non string value: 2", {{1, 61}}},
            {"String cannot represent a non string value: [\"c\"]", {{1, 64}}}}},
          {"objects and lists where leaves are expected",
           "{ complicatedArgs { intArgField(intArg: [1]) a: intArgField(intArg: { x: 1 }) complexArgField("
           "complexArg: \"x\") b: complexArgField(complexArg: [{ requiredField: true }]) } }",
           {{"Int cannot represent non-integer value: [1]", {{1, 41}}},
            {"Int cannot represent non-integer value: {x: 1}", {{1, 69}}},
            {"Expected value of type \"ComplexInput\", found \"x\".", {{1, 107}}},
            {"Expected value of type \"ComplexInput\", found [{requiredField: true}].", {{1, 143}}}}},
          {"input objects: missing, unknown and wrong fields",
           "{ complicatedArgs { complexArgField(complexArg: { intField: 4, unknownField: 1, stringField: 2, "
           "requierdField: true }) } }",
           {{"Field \"ComplexInput.requiredField\" of required type \"Boolean!\" was not provided.", {{1, 49}}},
            {"Field \"unknownField\" is not defined by type \"ComplexInput\".", {{1, 64}}},
            {"String cannot represent a non string value: 2", {{1, 94}}},
            {"Field \"requierdField\" is not defined by type \"ComplexInput\". Did you mean \"requiredField\"?",
             {{1, 97}}}}},
          {"directive arguments and variable defaults",
           "query ($a: Int = \"x\", $b: ComplexInput = { intField: 1 }) { dog { name @skip(if: \"yes\") } }",
           {{"Int cannot represent non-integer value: \"x\"", {{1, 18}}},
            {"Field \"ComplexInput.requiredField\" of required type \"Boolean!\" was not provided.", {{1, 42}}},
            {"Boolean cannot represent a non boolean value: \"yes\"", {{1, 82}}}}},
      });
}

// Names have to be unique within one object only. In { a: { a: 1 }, b: { a: 2 } } the name a
// occurs three times, but in three different objects, so nothing is reported. A check that kept
// one set of names for the whole value would fail the first case.
TEST(UniqueInputFieldNames, Table) {
  // Each repeat is paired with the first use of the name: a at columns 29, 35 and 41 gives the
  // pairs 29 and 35, then 29 and 41, not one error with three places. The nested object starts
  // with its own empty set of names, so the two c fields form a separate pair at 52 and 58.
  // UniqueVariableNames groups its places differently, so expectations cannot be copied between
  // the two tables.
  ExpectCases("UniqueInputFieldNames", UniqueInputFieldNamesRule,
              {
                  {"distinct fields, nested objects apart",
                   "{ dog { isAtLocation(x: 1) } complicatedArgs { complexArgField(complexArg: { intField: 1, "
                   "stringListField: [\"a\"] }) } } query ($v: ComplexInput = { a: { a: 1 }, b: { a: 2 } }) { dog { name } }",
                   {}},
                  {"duplicate field",
                   "{ complicatedArgs { complexArgField(complexArg: { intField: 1, intField: 2 }) } }",
                   {{"There can be only one input field named \"intField\".", {{1, 51}, {1, 64}}}}},
                  {"three times and nested",
                   "query ($v: ComplexInput = { a: 1, a: 2, a: 3, b: { c: 1, c: 2 } }) { dog { name } }",
                   {{"There can be only one input field named \"a\".", {{1, 29}, {1, 35}}},
                    {"There can be only one input field named \"a\".", {{1, 29}, {1, 41}}},
                    {"There can be only one input field named \"c\".", {{1, 52}, {1, 58}}}}},
              });
}

}  // namespace
}  // namespace graphql::validation::testing
