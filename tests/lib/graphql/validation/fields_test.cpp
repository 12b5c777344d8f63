// Fields: selections on the right type, leaf selections.
#include <gtest/gtest.h>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// An aliased field is reported where its alias starts, but the message names the field itself:
// "tag: unknown" is an error about "unknown" at column 21. Below an unknown field the parent type
// is not known, so "deeper" gives no error, while "unknownToo" under the known field mother does.
TEST(FieldsOnCorrectType, Table) {
  // Suggestions are part of the compared message, so their choice and order matter. A near miss
  // such as "nam" suggests a field, whereas a field found on related types suggests inline
  // fragments on those types. The order is not a fixed ranking of types: "Pet" comes before
  // "Canine" for CatOrDog but after it for DogOrHuman, so a plain sort by name would break these
  // rows. When no related type has the field, as with directField, the message ends without a
  // suggestion.
  ExpectCases(
      "FieldsOnCorrectType", FieldsOnCorrectTypeRule,
      {
          {"object, interface and meta fields",
           "fragment F on Dog { name barks __typename } fragment G on Pet { name } fragment H on CatOrDog { __typename }",
           {}},
          {"aliased fields and inline fragments",
           "fragment F on Pet { otherName: name ... on Dog { barks } ... { name } }", {}},
          {"unknown field with a field suggestion",
           "fragment F on Dog { nam }",
           {{"Cannot query field \"nam\" on type \"Dog\". Did you mean \"name\"?", {{1, 21}}}}},
          {"unknown aliased field",
           "fragment F on Dog { tag: unknown }",
           {{"Cannot query field \"unknown\" on type \"Dog\".", {{1, 21}}}}},
          {"unknown nested fields are reported only where the parent is known",
           "fragment F on Dog { unknown { deeper } mother { unknownToo } }",
           {{"Cannot query field \"unknown\" on type \"Dog\".", {{1, 21}}},
            {"Cannot query field \"unknownToo\" on type \"Dog\".", {{1, 49}}}}},
          {"field of the implementations of an interface",
           "fragment F on Pet { meowsVolume }",
           {{"Cannot query field \"meowsVolume\" on type \"Pet\". Did you mean to use an inline fragment on \"Cat\"?",
             {{1, 21}}}}},
          {"field on a union",
           "fragment F on CatOrDog { name }",
           {{"Cannot query field \"name\" on type \"CatOrDog\". Did you mean to use an inline fragment on \"Being\", "
             "\"Pet\", \"Canine\", \"Cat\", or \"Dog\"?",
             {{1, 26}}}}},
          {"suggested types in graphql-js's order, though their comparison is not transitive",
           "fragment F on DogOrHuman { name }",
           {{"Cannot query field \"name\" on type \"DogOrHuman\". Did you mean to use an inline fragment on "
             "\"Being\", \"Canine\", \"Human\", \"Pet\", or \"Dog\"?",
             {{1, 28}}}}},
          {"union with no such field anywhere",
           "fragment F on CatOrDog { directField }",
           {{"Cannot query field \"directField\" on type \"CatOrDog\".", {{1, 26}}}}},
          {"meta fields of the query type only there",
           "{ __schema { queryType { name } } __type(name: \"Dog\") { name } dog { __schema { queryType { name } } } }",
           {{"Cannot query field \"__schema\" on type \"Dog\".", {{1, 70}}}}},
      });
}

// The two kinds of error point at different places. A missing selection is reported at the field,
// so human is at column 3, but a forbidden selection is reported at its opening brace: in "{ dog {
// barks {" that is column 15, not 9 where barks starts.
TEST(ScalarLeafs, Table) {
  // Whether a field needs a selection depends on the type inside any list or non-null wrappers,
  // yet the message prints the wrapped type, such as "[Human]!". Enums count as leaves just like
  // scalars, and arguments on the field change nothing except the column of the brace.
  ExpectCases(
      "ScalarLeafs", ScalarLeafsRule,
      {
          {"leaf and object fields", "{ dog { name barks mother { name } } }", {}},
          {"object without selection",
           "{ human }",
           {{"Field \"human\" of type \"Human\" must have a selection of subfields. Did you mean \"human { ... }\"?",
             {{1, 3}}}}},
          {"list of interfaces without selection",
           "{ human { pets } }",
           {{"Field \"pets\" of type \"[Pet]\" must have a selection of subfields. Did you mean \"pets { ... }\"?",
             {{1, 11}}}}},
          {"scalar with selection",
           "{ dog { barks { sinceWhen } } }",
           {{"Field \"barks\" must not have a selection since type \"Boolean\" has no subfields.", {{1, 15}}}}},
          {"enum with selection, also with arguments",
           "{ cat { furColor { inHexDec } } dog { doesKnowCommand(dogCommand: SIT) { sinceWhen } } }",
           {{"Field \"furColor\" must not have a selection since type \"FurColor\" has no subfields.", {{1, 18}}},
            {"Field \"doesKnowCommand\" must not have a selection since type \"Boolean\" has no subfields.",
             {{1, 72}}}}},
          {"non-null list of objects without selection",
           "{ human { relatives } }",
           {{"Field \"relatives\" of type \"[Human]!\" must have a selection of subfields. Did you mean \"relatives "
             "{ ... }\"?",
             {{1, 11}}}}},
      });
}

}  // namespace
}  // namespace graphql::validation::testing
