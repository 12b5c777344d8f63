// Introspection: the query GraphiQL 0.10.2 sends and graphql-js 16's
// getIntrospectionQuery() both run, and report descriptions (from string
// descriptions and from the # comment lines above definitions), deprecations,
// defaults, interfaces and possible types.
#include <gtest/gtest.h>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::Answer;
using testing::SameJSON;

// The introspection query of GraphiQL 0.10.2 (graphql-js 0.10's introspectionQuery).
constexpr std::string_view kGraphiQLQuery = R"graphql(
  query IntrospectionQuery {
    __schema {
      queryType { name }
      mutationType { name }
      subscriptionType { name }
      types {
        ...FullType
      }
      directives {
        name
        description
        locations
        args {
          ...InputValue
        }
      }
    }
  }

  fragment FullType on __Type {
    kind
    name
    description
    fields(includeDeprecated: true) {
      name
      description
      args {
        ...InputValue
      }
      type {
        ...TypeRef
      }
      isDeprecated
      deprecationReason
    }
    inputFields {
      ...InputValue
    }
    interfaces {
      ...TypeRef
    }
    enumValues(includeDeprecated: true) {
      name
      description
      isDeprecated
      deprecationReason
    }
    possibleTypes {
      ...TypeRef
    }
  }

  fragment InputValue on __InputValue {
    name
    description
    type { ...TypeRef }
    defaultValue
  }

  fragment TypeRef on __Type {
    kind
    name
    ofType {
      kind
      name
      ofType {
        kind
        name
        ofType {
          kind
          name
          ofType {
            kind
            name
            ofType {
              kind
              name
              ofType {
                kind
                name
                ofType {
                  kind
                  name
                }
              }
            }
          }
        }
      }
    }
  }
)graphql";

// graphql-js 16's getIntrospectionQuery() with its default options.
constexpr std::string_view kGraphQLJSQuery = R"graphql(
    query IntrospectionQuery {
      __schema {
        
        queryType { name kind }
        mutationType { name kind }
        subscriptionType { name kind }
        types {
          ...FullType
        }
        directives {
          name
          description
          
          
          
          locations
          args {
            ...InputValue
          }
        }
      }
    }

    fragment FullType on __Type {
      kind
      name
      description
      
      
      fields(includeDeprecated: true) {
        name
        description
        args {
          ...InputValue
        }
        type {
          ...TypeRef
        }
        isDeprecated
        deprecationReason
      }
      inputFields {
        ...InputValue
      }
      interfaces {
        ...TypeRef
      }
      enumValues(includeDeprecated: true) {
        name
        description
        isDeprecated
        deprecationReason
      }
      possibleTypes {
        ...TypeRef
      }
    }

    fragment InputValue on __InputValue {
      name
      description
      type { ...TypeRef }
      defaultValue
      
      
    }

    fragment TypeRef on __Type {
      kind
      name
      ofType {
        name
        kind
        ofType {
          name
          kind
          ofType {
            name
            kind
            ofType {
              name
              kind
              ofType {
                name
                kind
                ofType {
                  name
                  kind
                  ofType {
                    name
                    kind
                    ofType {
                      name
                      kind
                      ofType {
                        name
                        kind
                      }
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
  )graphql";

// The # lines in this text are test data, not remarks: the tests expect them as descriptions, so
// rewording one can break an assertion. The order of fields, arguments and enum values matters as
// well, because the tests read them by index. Some forms are there for their edge cases: a single
// 7 as the default of a list, an input object default that leaves out "prefix", @deprecated
// without a reason, and a field with empty parentheses.
constexpr std::string_view kSchema = R"graphql(
schema { query: Query mutation: Mutation }

# The entry point.
# Two lines of description.
type Query {
  # Finds a thing by its name.
  thing(
    # The name to look for.
    name: String! = "first"
    kind: Kind = BIG
  ): Thing
  # Defaults print as graphql-js prints them: with the input object's own defaults.
  filtered(filter: TagFilter = {limit: 3}, ids: [ID] = 7): Int
  "A string description wins."
  old: String @deprecated(reason: "Use thing.")
  older: Int @deprecated
}

type Mutation {
  logout(): Boolean!
}

interface Named { name: String! }

# Something with a name.
type Thing implements Named {
  name: String!
  tags(filter: TagFilter): [String!]!
}

union Any = Thing

input TagFilter { prefix: String = "a", limit: Int }

enum Kind {
  # The big kind.
  BIG
  SMALL @deprecated(reason: "Too small.")
}
)graphql";

std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  struct Thing {};
  Bindings bindings;
  // The tests select only introspection fields, so the values these resolvers return are
  // placeholders that appear in no expected answer.
  bindings.Object<Root>("Query")
      .Field("thing", [](const Root&) { return Thing{}; })
      .Field("filtered", [](const Root&) { return 0; })
      .Field("old", [](const Root&) { return "old"; })
      .Field("older", [](const Root&) { return 1; });
  // The same Root type is bound to both Query and Mutation; it holds no data, so one type serves
  // for both.
  bindings.Object<Root>("Mutation").Field("logout", [](const Root&) { return true; });
  bindings.Object<Thing>("Thing")
      .Field("name", [](const Thing&) { return "thing"; })
      .Field("tags", [](const Thing&) { return std::vector<std::string>{}; });
  return testing::MustCreate(kSchema, std::move(bindings));
}

// Takes the __schema value, not the whole answer, and scans its types in order. The result points
// into that value, so it is good only while the parsed answer lives. An unknown name gives
// nullptr, which the callers that dereference at once rely on not getting: they ask for types that
// kSchema defines.
const boost::json::object* FindType(const boost::json::value& schema, std::string_view name) {
  for (const auto& type : schema.at("types").as_array())
    if (type.at("name").is_string() && type.at("name").get_string() == name) return &type.as_object();
  return nullptr;
}

TEST(IntrospectionTest, StandardQueriesRun) {
  auto executor = MakeExecutor();
  for (std::string_view query : {kGraphiQLQuery, kGraphQLJSQuery}) {
    boost::json::value answer = boost::json::parse(Answer(*executor, query));
    // Has to stop the test, as the lookups under "data" below depend on an answer without errors;
    // the answer is printed to show which field failed.
    ASSERT_FALSE(answer.as_object().contains("errors")) << answer;
    const boost::json::value& schema = answer.at("data").at("__schema");
    EXPECT_EQ(schema.at("queryType").at("name"), "Query");
    EXPECT_EQ(schema.at("mutationType").at("name"), "Mutation");
    // The schema block names only query and mutation, so the subscription type must be reported as
    // null rather than left out.
    EXPECT_TRUE(schema.at("subscriptionType").is_null());
    // Covers types from kSchema as well as built-in scalars and introspection types that it never
    // defines. The check is one-sided: further types in the answer don't fail it.
    for (std::string_view name : {"Query", "Mutation", "Thing", "Named", "Any", "TagFilter", "Kind", "String",
                                  "Boolean", "Int", "__Schema", "__Type", "__TypeKind", "__Directive"})
      EXPECT_NE(FindType(schema, name), nullptr) << name;
    std::vector<std::string> directives;
    for (const auto& directive : schema.at("directives").as_array())
      directives.emplace_back(directive.at("name").as_string());
    // Vector equality fixes the order as well as the set. kSchema declares no directives, so these
    // four are what a schema has without any of its own.
    EXPECT_EQ(directives, (std::vector<std::string>{"include", "skip", "deprecated", "specifiedBy"}));
  }
}

TEST(IntrospectionTest, DescriptionsDeprecationsAndDefaults) {
  auto executor = MakeExecutor();
  // The references taken below point into this value, so it has to stay in scope for the whole
  // test.
  boost::json::value answer = boost::json::parse(Answer(*executor, kGraphQLJSQuery));
  const boost::json::value& schema = answer.at("data").at("__schema");
  const boost::json::object& query = *FindType(schema, "Query");
  // Two # lines become one description: the marker and the space after it are dropped and the
  // lines are joined by a newline.
  EXPECT_EQ(query.at("description"), "The entry point.\nTwo lines of description.");
  const boost::json::array& fields = query.at("fields").as_array();
  // Four includes the two deprecated fields, which are listed because the query passes
  // includeDeprecated: true. It also guards the indexes used below.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].at("description"), "Finds a thing by its name.");
  // Serialized back to text because SameJSON takes text; key order is then ignored, but the order
  // of the arguments still counts. A default is reported as GraphQL source inside a JSON string,
  // so the string "first" keeps its own quotes while the enum value BIG has none. An argument
  // without a description gives null.
  EXPECT_TRUE(SameJSON(boost::json::serialize(fields[0].at("args")), R"([
      {"name":"name","description":"The name to look for.","defaultValue":"\"first\"",
       "type":{"kind":"NON_NULL","name":null,"ofType":{"kind":"SCALAR","name":"String","ofType":null}}},
      {"name":"kind","description":null,"defaultValue":"BIG",
       "type":{"kind":"ENUM","name":"Kind","ofType":null}}])"));
  // Written as {limit: 3} but printed with prefix: "a" as well, filled in from TagFilter's own
  // default. The fields follow the order of the input type, where prefix comes before limit.
  EXPECT_EQ(fields[1].at("args").at(0).at("defaultValue"), "{prefix: \"a\", limit: 3}");
  // The default is written as a bare 7 for a list type; it is coerced to a list of one item and
  // prints as [7], with the ID unquoted.
  EXPECT_EQ(fields[1].at("args").at(1).at("defaultValue"), "[7]");
  EXPECT_EQ(fields[2].at("description"), "A string description wins.");
  EXPECT_EQ(fields[2].at("isDeprecated"), true);
  EXPECT_EQ(fields[2].at("deprecationReason"), "Use thing.");
  // "older" is deprecated without a reason, so the default reason of the directive is reported.
  EXPECT_EQ(fields[3].at("deprecationReason"), "No longer supported");

  const boost::json::object& thing = *FindType(schema, "Thing");
  EXPECT_EQ(thing.at("description"), "Something with a name.");
  EXPECT_EQ(thing.at("interfaces").at(0).at("name"), "Named");
  // Thing declares that it implements Named, and the interface has to list it in return. For the
  // union on the next line the possible types are its members.
  EXPECT_EQ(FindType(schema, "Named")->at("possibleTypes").at(0).at("name"), "Thing");
  EXPECT_EQ(FindType(schema, "Any")->at("possibleTypes").at(0).at("name"), "Thing");
  EXPECT_EQ(FindType(schema, "TagFilter")->at("inputFields").at(0).at("defaultValue"), "\"a\"");
  const boost::json::array& kinds = FindType(schema, "Kind")->at("enumValues").as_array();
  // SMALL is deprecated and still counted, since this query asks for deprecated values too.
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0].at("description"), "The big kind.");
  EXPECT_EQ(kinds[1].at("deprecationReason"), "Too small.");
  // logout is written with empty parentheses; that must parse and report an empty list of
  // arguments, not null.
  EXPECT_TRUE(FindType(schema, "Mutation")->at("fields").at(0).at("args").as_array().empty());
}

TEST(IntrospectionTest, TypeAndTypename) {
  auto executor = MakeExecutor();
  // Here enumValues is asked without includeDeprecated, so SMALL is left out and only BIG remains.
  // An unknown type name gives null without an error. The second lookup needs the alias "nope",
  // because two __type fields with different arguments can't share one response name.
  EXPECT_TRUE(SameJSON(Answer(*executor, R"({ __type(name: "Kind") { kind name enumValues { name } } nope: __type(name: "Nope") { name } __typename })"),
                       R"({"data":{"__type":{"kind":"ENUM","name":"Kind","enumValues":[{"name":"BIG"}]},"nope":null,"__typename":"Query"}})"));
}

}  // namespace
}  // namespace graphql
