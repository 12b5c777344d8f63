// Arguments: known names, uniqueness, required arguments.
#include <gtest/gtest.h>

#include "graphql/validation/rules/rules.h"
#include "harness.h"

namespace graphql::validation::testing {
namespace {

// Feeds query texts to three argument rules and compares the errors they report. Each test hands
// ExpectCases one rule and a table whose entries hold a title, a query and the expected errors,
// with an empty list where the query must pass. An error is its message plus its positions as line
// and column, both counted from one, so editing a query means counting its columns again.
TEST(KnownArgumentNames, Table) {
  // The error points at the argument, not at its field: in the third query doesKnowCommand starts
  // at column 9 and its argument at column 25. When the field or directive itself is unknown, this
  // rule stays quiet. Suggestions need a similar name, so dogcommand is offered dogCommand and
  // unknown is offered nothing. The meta field __typename is checked as well, under the name of
  // the root type.
  ExpectCases(
      "KnownArgumentNames", KnownArgumentNamesRule,
      {
          {"known field and directive arguments",
           "{ dog { doesKnowCommand(dogCommand: SIT) isAtLocation(y: 1, x: 2) name @skip(if: true) } }", {}},
          {"arguments of unknown fields and directives are not reported here",
           "{ dog { unknown(x: 1) name @unknown(y: 2) } }", {}},
          {"unknown field argument with suggestion",
           "{ dog { doesKnowCommand(dogcommand: SIT) } }",
           {{"Unknown argument \"dogcommand\" on field \"Dog.doesKnowCommand\". Did you mean \"dogCommand\"?",
             {{1, 25}}}}},
          {"unknown field argument without suggestion",
           "{ dog { doesKnowCommand(unknown: true) } }",
           {{"Unknown argument \"unknown\" on field \"Dog.doesKnowCommand\".", {{1, 25}}}}},
          {"unknown directive argument",
           "{ dog { name @skip(iff: true) } }",
           {{"Unknown argument \"iff\" on directive \"@skip\". Did you mean \"if\"?", {{1, 20}}}}},
          {"several unknown arguments, deep too",
           "{ dog { isAtLocation(x: 1, z: 2, w: 3) mother { name(surnam: true) } } }",
           {{"Unknown argument \"z\" on field \"Dog.isAtLocation\". Did you mean \"x\" or \"y\"?", {{1, 28}}},
            {"Unknown argument \"w\" on field \"Dog.isAtLocation\". Did you mean \"x\" or \"y\"?", {{1, 34}}},
            {"Unknown argument \"surnam\" on field \"Dog.name\". Did you mean \"surname\"?", {{1, 54}}}}},
          {"meta field arguments",
           "{ __typename(x: 1) }",
           {{"Unknown argument \"x\" on field \"QueryRoot.__typename\".", {{1, 14}}}}},
      });
}

TEST(UniqueArgumentNames, Table) {
  // A repeated name gives one error that lists each place it occurs, so three x arguments make a
  // single error with columns 22, 28 and 34. Names are counted separately for each field and
  // directive, which is why the same x on two selections of dog passes.
  ExpectCases(
      "UniqueArgumentNames", UniqueArgumentNamesRule,
      {
          {"distinct arguments on fields and directives",
           "{ dog { isAtLocation(x: 1, y: 2) @withArgs(required: 1, optional: \"a\") name @skip(if: true) } }", {}},
          {"same argument on different fields", "{ a: dog { isAtLocation(x: 1) } b: dog { isAtLocation(x: 1) } }", {}},
          {"duplicate field argument",
           "{ dog { isAtLocation(x: 1, x: 2) } }",
           {{"There can be only one argument named \"x\".", {{1, 22}, {1, 28}}}}},
          {"three times, and on a directive",
           "{ dog { isAtLocation(x: 1, x: 2, x: 3) name @skip(if: true, if: false) } }",
           {{"There can be only one argument named \"x\".", {{1, 22}, {1, 28}, {1, 34}}},
            {"There can be only one argument named \"if\".", {{1, 51}, {1, 61}}}}},
      });
}

TEST(ProvidedRequiredArguments, Table) {
  // A missing argument has no position of its own, so the error sits on the field, or on the @ of
  // the directive. Each one left out gets its own error: multipleReqs is reported twice at column
  // 21, first for req1 and then for req2. Giving only req2 still leaves the error for req1.
  ExpectCases(
      "ProvidedRequiredArguments", ProvidedRequiredArgumentsRule,
      {
          {"optional, defaulted and given arguments",
           "{ complicatedArgs { multipleOpts nonNullFieldWithDefault multipleReqs(req1: 1, req2: 2) "
           "intArgField } }",
           {}},
          {"unknown fields and directives are not checked", "{ unknown { x } dog { name @unknown } }", {}},
          {"required argument left out",
           "{ complicatedArgs { nonNullIntArgField } }",
           {{"Field \"nonNullIntArgField\" argument \"nonNullIntArg\" of type \"Int!\" is required, but it was not "
             "provided.",
             {{1, 21}}}}},
          {"two required arguments left out",
           "{ complicatedArgs { multipleReqs } }",
           {{"Field \"multipleReqs\" argument \"req1\" of type \"Int!\" is required, but it was not provided.",
             {{1, 21}}},
            {"Field \"multipleReqs\" argument \"req2\" of type \"Int!\" is required, but it was not provided.",
             {{1, 21}}}}},
          {"one of two given",
           "{ complicatedArgs { multipleOptAndReq(req2: 1, opt1: 2) } }",
           {{"Field \"multipleOptAndReq\" argument \"req1\" of type \"Int!\" is required, but it was not provided.",
             {{1, 21}}}}},
          {"directive arguments",
           "{ dog { name @include barks @withArgs(optional: \"y\") } }",
           {{"Directive \"@include\" argument \"if\" of type \"Boolean!\" is required, but it was not provided.",
             {{1, 14}}},
            {"Directive \"@withArgs\" argument \"required\" of type \"Int!\" is required, but it was not provided.",
             {{1, 29}}}}},
      });
}

}  // namespace
}  // namespace graphql::validation::testing
