// Documents and operations: executable definitions, operation names, lone
// anonymous operations, single-field subscriptions.
#include <gtest/gtest.h>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// An error points at the start of the whole definition, not at its name: "type Cow" is reported at
// column 28, where the keyword stands, although Cow begins at 33. For an extension the position is
// that of "extend".
TEST(ExecutableDefinitions, Table) {
  // A schema definition has no name to quote, so its message is worded without one, and a schema
  // extension shares that wording. The directive is quoted as "d", without the @ sign.
  ExpectCases("ExecutableDefinitions", ExecutableDefinitionsRule,
              {
                  {"operations and fragments", "query Foo { dog { name } } fragment F on Dog { name }", {}},
                  {"type definitions",
                   "query Foo { dog { name } } type Cow { name: String } extend type Dog { color: String }",
                   {{"The \"Cow\" definition is not executable.", {{1, 28}}},
                    {"The \"Dog\" definition is not executable.", {{1, 54}}}}},
                  {"schema and directive definitions",
                   "schema { query: QueryRoot } directive @d on FIELD extend schema @d { query: QueryRoot } { dog { name } }",
                   {{"The schema definition is not executable.", {{1, 1}}},
                    {"The \"d\" definition is not executable.", {{1, 29}}},
                    {"The schema definition is not executable.", {{1, 51}}}}},
              });
}

// Here the locations are those of the names rather than of the definitions, so the first Foo is at
// column 7, after "query ". As with duplicate directives, a later use is paired with the first
// one: three operations named Foo give 7 with 37 and 7 with 85.
TEST(UniqueOperationNames, Table) {
  // Queries, mutations and subscriptions share one set of names, while fragments have their own,
  // so a query Foo that spreads a fragment Foo is valid. An anonymous operation has no name that
  // could clash.
  ExpectCases("UniqueOperationNames", UniqueOperationNamesRule,
              {
                  {"one anonymous operation", "{ dog { name } }", {}},
                  {"distinct names of any kind",
                   "query Foo { dog { name } } mutation Bar { addDog(name: \"x\") { name } } subscription Baz { newMessage { body } }",
                   {}},
                  {"fragment may share a name", "query Foo { dog { ...Foo } } fragment Foo on Dog { name }", {}},
                  {"duplicate names",
                   "query Foo { dog { name } } query Foo { cat { name } }",
                   {{"There can be only one operation named \"Foo\".", {{1, 7}, {1, 34}}}}},
                  {"duplicate names across kinds",
                   "query Foo { dog { name } } mutation Foo { addDog(name: \"x\") { name } } subscription Foo { newMessage { body } }",
                   {{"There can be only one operation named \"Foo\".", {{1, 7}, {1, 37}}},
                    {"There can be only one operation named \"Foo\".", {{1, 7}, {1, 85}}}}},
              });
}

// The error goes to the anonymous operation, never to the named one beside it. Two anonymous
// operations are both at fault and give an error apiece, at columns 1 and 18.
TEST(LoneAnonymousOperation, Table) {
  // Only operations count towards being alone, so a fragment definition in the same document does
  // no harm.
  ExpectCases("LoneAnonymousOperation", LoneAnonymousOperationRule,
              {
                  {"one anonymous operation with fragments", "{ ...F } fragment F on QueryRoot { dog { name } }", {}},
                  {"several named operations", "query A { dog { name } } query B { cat { name } }", {}},
                  {"two anonymous operations",
                   "{ dog { name } } { cat { name } }",
                   {{"This anonymous operation must be the only defined operation.", {{1, 1}}},
                    {"This anonymous operation must be the only defined operation.", {{1, 18}}}}},
                  {"anonymous beside a named mutation",
                   "{ dog { name } } mutation M { addDog(name: \"x\") { name } }",
                   {{"This anonymous operation must be the only defined operation.", {{1, 1}}}}},
              });
}

// Fields are counted by response name after fragments are expanded, so one field under the aliases
// a and b counts as two. Selections switched off by a literal @skip(if: true) or @include(if:
// false) are dropped before the count.
TEST(SingleFieldSubscriptions, Table) {
  // All surplus fields share one error, and the first field is left out of its locations: with
  // three fields only columns 34 and 53 are listed. A surplus field that comes from a fragment is
  // located inside that fragment, at 74. The introspection check is separate from the count, so
  // __typename next to another field gives two errors at the same column, while __typename alone
  // gives only the second kind.
  ExpectCases(
      "SingleFieldSubscriptions", SingleFieldSubscriptionsRule,
      {
          {"one field", "subscription S { importantEmails }", {}},
          {"one field through fragments",
           "subscription S { ...F } fragment F on SubscriptionRoot { importantEmails }", {}},
          {"skipped fields do not count",
           "subscription S { importantEmails spamEmails @skip(if: true) ... @include(if: false) { deletedEmails } }",
           {}},
          {"more than one field",
           "subscription S { importantEmails notImportantEmails spamEmails }",
           {{"Subscription \"S\" must select only one top level field.", {{1, 34}, {1, 53}}}}},
          {"more than one through a fragment",
           "subscription S { importantEmails ...F } fragment F on SubscriptionRoot { spamEmails }",
           {{"Subscription \"S\" must select only one top level field.", {{1, 74}}}}},
          {"anonymous, aliased twice",
           "subscription { a: importantEmails b: importantEmails }",
           {{"Anonymous Subscription must select only one top level field.", {{1, 35}}}}},
          {"introspection field",
           "subscription S { __typename }",
           {{"Subscription \"S\" must not select an introspection top level field.", {{1, 18}}}}},
          {"introspection field beside another",
           "subscription { importantEmails __typename }",
           {{"Anonymous Subscription must select only one top level field.", {{1, 32}}},
            {"Anonymous Subscription must not select an introspection top level field.", {{1, 32}}}}},
      });
}

}  // namespace
}  // namespace graphql::validation::testing
