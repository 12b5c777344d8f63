// Field selection merging, and documents built to make it explode.
#include <gtest/gtest.h>

#include <string>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// Two fields are compared when they share a response name, which is the alias if there is one.
// They conflict if they are different fields or have different arguments, unless their parents are
// two different object types, which no single object can match at once. Return types must agree
// even then, so volume as Int on Dog and as Boolean on Cat is an error.
TEST(OverlappingFieldsCanBeMerged, Table) {
  // A conflict in subfields is reported once, at the outermost pair, with the reasons nested in
  // the message. The locations list one side from the outside in and then the other: 3, 9, 18 for
  // the first dog and 30, 36, 45 for the second. The order follows how fields and fragments are
  // compared, not the text. Direct x, A and B give 19 with 52, then 52 with 82, then 19 with 82.
  // In the nested fragments row the innermost pair is swapped, so "nickname" at 98 from B stands
  // on the first side.
  ExpectCases(
      "OverlappingFieldsCanBeMerged", OverlappingFieldsCanBeMergedRule,
      {
          {"unique fields and identical repeats",
           "fragment F on Dog { name nickname name otherName: name otherName: name }", {}},
          {"same arguments in any order of input fields",
           "fragment F on Dog { isAtLocation(x: 1, y: 2) isAtLocation(y: 2, x: 1) doesKnowCommand(dogCommand: SIT) "
           "doesKnowCommand(dogCommand: SIT) } { complicatedArgs { complexArgField(complexArg: { requiredField: "
           "true, intField: 1 }) complexArgField(complexArg: { intField: 1, requiredField: true }) } }",
           {}},
          {"different directives are fine", "fragment F on Dog { name @include(if: true) name @skip(if: false) }", {}},
          {"same aliases on different fields",
           "fragment F on Dog { fido: name fido: nickname }",
           {{"Fields \"fido\" conflict because \"name\" and \"nickname\" are different fields. Use different aliases "
             "on the fields to fetch both if this was intentional.",
             {{1, 21}, {1, 32}}}}},
          {"alias hiding a direct field",
           "fragment F on Dog { name: nickname name }",
           {{"Fields \"name\" conflict because \"nickname\" and \"name\" are different fields. Use different aliases "
             "on the fields to fetch both if this was intentional.",
             {{1, 21}, {1, 36}}}}},
          {"different arguments, or none",
           "fragment F on Dog { doesKnowCommand(dogCommand: SIT) doesKnowCommand(dogCommand: HEEL) isAtLocation "
           "isAtLocation(x: 1) }",
           {{"Fields \"doesKnowCommand\" conflict because they have differing arguments. Use different aliases on "
             "the fields to fetch both if this was intentional.",
             {{1, 21}, {1, 54}}},
            {"Fields \"isAtLocation\" conflict because they have differing arguments. Use different aliases on the "
             "fields to fetch both if this was intentional.",
             {{1, 88}, {1, 101}}}}},
          {"variable and literal arguments differ",
           "query ($x: Int) { dog { isAtLocation(x: $x) isAtLocation(x: 1) } }",
           {{"Fields \"isAtLocation\" conflict because they have differing arguments. Use different aliases on the "
             "fields to fetch both if this was intentional.",
             {{1, 25}, {1, 45}}}}},
          {"different object parents may differ",
           "{ catOrDog { ... on Dog { name: nickname } ... on Cat { name } } }", {}},
          {"interface parents may not differ",
           "{ pet { ... on Dog { name: nickname } ... on Pet { name } } }",
           {{"Fields \"name\" conflict because \"nickname\" and \"name\" are different fields. Use different "
             "aliases on the fields to fetch both if this was intentional.",
             {{1, 22}, {1, 52}}}}},
          {"conflicting return types even on different objects",
           "{ catOrDog { ... on Dog { volume: barkVolume } ... on Cat { volume: meows } } }",
           {{"Fields \"volume\" conflict because they return conflicting types \"Int\" and \"Boolean\". Use different "
             "aliases on the fields to fetch both if this was intentional.",
             {{1, 27}, {1, 61}}}}},
          {"conflicting list and nullability shapes",
           "{ dogOrHuman { ... on Human { x: relatives { name } } ... on Dog { x: mother { name } } } }",
           {{"Fields \"x\" conflict because they return conflicting types \"[Human]!\" and \"Dog\". Use different "
             "aliases on the fields to fetch both if this was intentional.",
             {{1, 31}, {1, 68}}}}},
          {"conflicts deep in subfields",
           "{ dog { mother { x: name } } dog { mother { x: nickname } } }",
           {{"Fields \"dog\" conflict because subfields \"mother\" conflict because subfields \"x\" conflict because "
             "\"name\" and \"nickname\" are different fields. Use different aliases on the fields to fetch both if "
             "this was intentional.",
             {{1, 3}, {1, 9}, {1, 18}, {1, 30}, {1, 36}, {1, 45}}}}},
          {"several subfield conflicts",
           "{ dog { x: name y: barks } dog { x: nickname y: barkVolume } }",
           {{"Fields \"dog\" conflict because subfields \"x\" conflict because \"name\" and \"nickname\" are different "
             "fields and subfields \"y\" conflict because \"barks\" and \"barkVolume\" are different fields. Use "
             "different aliases on the fields to fetch both if this was intentional.",
             {{1, 3}, {1, 9}, {1, 17}, {1, 28}, {1, 34}, {1, 46}}}}},
          {"conflicts through fragments",
           "{ dog { ...A ...B x: barks } } fragment A on Dog { x: name } fragment B on Dog { x: nickname }",
           {{"Fields \"x\" conflict because \"barks\" and \"name\" are different fields. Use different aliases on the "
             "fields to fetch both if this was intentional.",
             {{1, 19}, {1, 52}}},
            {"Fields \"x\" conflict because \"name\" and \"nickname\" are different fields. Use different aliases on "
             "the fields to fetch both if this was intentional.",
             {{1, 52}, {1, 82}}},
            {"Fields \"x\" conflict because \"barks\" and \"nickname\" are different fields. Use different aliases on "
             "the fields to fetch both if this was intentional.",
             {{1, 19}, {1, 82}}}}},
          {"nested fragments are compared too",
           "{ dog { ...A } dog { ...B } } fragment A on Dog { mother { ...C } } fragment B on Dog { mother { name: "
           "nickname } } fragment C on Dog { name }",
           {{"Fields \"dog\" conflict because subfields \"mother\" conflict because subfields \"name\" conflict because "
             "\"nickname\" and \"name\" are different fields. Use different aliases on the fields to fetch both if "
             "this was intentional.",
             {{1, 3}, {1, 51}, {1, 98}, {1, 16}, {1, 89}, {1, 137}}}}},
          {"recursive fragments end",
           "{ dog { ...A } } fragment A on Dog { name mother { ...A } }", {}},
          {"unknown fields of the same name merge", "{ dog { unknown unknown } }", {}},
      });
}

// Many fragments spread together and nested in each other: without the
// memoised pairs the comparisons grow exponentially.
TEST(OverlappingFieldsCanBeMerged, ManyFragmentsStayPolynomial) {
  // Large enough that exponential growth would keep the test from finishing; no time limit is
  // checked here.
  constexpr int kFragments = 40;
  std::string query = "{ dog {";
  // All the fragments are spread side by side, so each pair of them has to be compared.
  for (int i = 0; i < kFragments; ++i) query += " ...F" + std::to_string(i);
  query += " } }";
  for (int i = 0; i < kFragments; ++i) {
    query += " fragment F" + std::to_string(i) + " on Dog { name mother {";
    // A fragment spreads up to three later ones inside mother: F0 spreads F1, F2 and F3, F38 only
    // F39, and F39 none. Since j is greater than i, no cycle can arise.
    for (int j = i + 1; j < kFragments && j < i + 4; ++j) query += " ...F" + std::to_string(j);
    query += " name } }";
  }
  RuleFactory rules[] = {OverlappingFieldsCanBeMergedRule};
  // Every selection is a plain name or mother without alias or arguments, so nothing conflicts. An
  // error here would mean a false conflict or a comparison that was cut short.
  EXPECT_TRUE(RunRules(rules, query).empty());
}

// Thousands of identical fields: the budget ends the comparison with one error.
TEST(OverlappingFieldsCanBeMerged, QuadraticDocumentIsAborted) {
  std::string query = "{ dog {";
  // The fields share the response name x, so comparing all pairs would take 2000 * 1999 / 2 =
  // 1999000 comparisons, with arguments in each. They are identical, so no real conflict could end
  // the work early.
  for (int i = 0; i < 2000; ++i) query += " x: name(surname: true)";
  query += " } }";
  RuleFactory rules[] = {OverlappingFieldsCanBeMergedRule};
  auto errors = RunRules(rules, query);
  // Exactly one error is required: none would mean that the limit did not apply. The ASSERT also
  // guards the access to errors[0] below.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Validation aborted.");
}

// A long chain of fragments, each spreading the next one inside a field: the
// nested comparisons are bounded.
TEST(OverlappingFieldsCanBeMerged, LongFragmentChainEnds) {
  constexpr int kLength = 5000;
  // F0 and G0 are spread side by side, so their mother fields share a response name and their
  // subfields must be compared, which leads on into the chain.
  std::string query = "{ dog { ...F0 ...G0 } }";
  for (int i = 0; i < kLength; ++i) {
    // The last fragment, F4999, spreads nothing, so unlike the cycle test this chain has an end.
    std::string next = i + 1 < kLength ? " ...F" + std::to_string(i + 1) : "";
    query += " fragment F" + std::to_string(i) + " on Dog { mother { name" + next + " } }";
  }
  // G0 selects nickname where the chain selects name. These are different response names, so the
  // two sides can be merged and there is no real conflict to find.
  query += " fragment G0 on Dog { mother { nickname } }";
  RuleFactory rules[] = {OverlappingFieldsCanBeMergedRule};
  auto errors = RunRules(rules, query);
  // Either outcome is accepted: no errors if the comparison runs to its end, or a single one if it
  // is cut off. The main point is that the call returns at all, without running out of stack.
  EXPECT_LE(errors.size(), 1u);
}

}  // namespace
}  // namespace graphql::validation::testing
