// Building a schema from schema-language text: the object model, root types,
// descriptions, extensions, wrapping types, and the checks with their texts.
#include "graphql/type/schema.h"

#include <gtest/gtest.h>

namespace graphql {
namespace {

// Parses schema text and checks the objects built from it, or the message when building fails.
// This text is shared by two tests: one walks from the root types to fields, arguments and
// defaults, the other compares its types for subtyping and overlap. The remaining tests use small
// schemas of their own. Types are handed out as pointers, which the tests compare by address while
// a local variable holds the schema.
constexpr std::string_view kSchema = R"graphql(
schema { query: Root mutation: Change }

# The query root.
type Root {
  # Looks one up.
  find(id: ID!, limit: Int = 10, kinds: [Kind!] = [A]): Node
  all: [Node!]!
}
type Change { logout(): Boolean! }
interface Node { id: ID! }
type Leaf implements Node { id: ID! value: Float @deprecated(reason: "gone") }
type Branch implements Node { id: ID! children: [Node] }
union Any = Leaf | Branch
enum Kind { A B @deprecated }
input Filter { text: String = "x" nested: Filter }
directive @tag(name: String!) repeatable on FIELD_DEFINITION | OBJECT
extend type Leaf @tag(name: "t") { extra: Int }
)graphql";

TEST(SchemaTest, BuildsTheObjectModel) {
  auto built = Schema::Parse(kSchema);
  ASSERT_TRUE(built) << built.error().message();
  // The first star takes the value out of the result, hence the assertion above; the second
  // follows the pointer to the schema.
  const Schema& schema = **built;
  ASSERT_NE(schema.query_type(), nullptr);
  EXPECT_EQ(schema.query_type()->name(), "Root");
  EXPECT_EQ(schema.mutation_type()->name(), "Change");
  // The schema block names no subscription root, and that shows as null.
  EXPECT_EQ(schema.subscription_type(), nullptr);
  EXPECT_EQ(schema.query_type()->description(), "The query root.");

  const FieldDef* find = schema.query_type()->FindField("find");
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->description, "Looks one up.");
  // Address equality holds because a named type exists once in a schema and fields point to it.
  EXPECT_EQ(find->type, schema.FindType("Node"));
  EXPECT_EQ(find->parent, schema.query_type());
  ASSERT_EQ(find->arguments.size(), 3u);
  EXPECT_EQ(find->arguments[0].type->ToString(), "ID!");
  // Defaults are already coerced to JSON in the built schema. Enum values become strings there, so
  // the default [A] of kinds is ["A"].
  EXPECT_EQ(find->FindArgument("limit")->coerced_default, boost::json::value(10));
  EXPECT_EQ(find->FindArgument("kinds")->coerced_default, boost::json::value(boost::json::array{"A"}));
  EXPECT_EQ(schema.query_type()->FindField("all")->type->ToString(), "[Node!]!");

  const Type* node = schema.FindType("Node");
  // An interface collects the types that implement it, here Leaf and Branch. For a union the list
  // follows the declared order, so Branch is at index 1.
  ASSERT_EQ(node->possible_types().size(), 2u);
  EXPECT_TRUE(node->IsPossibleType(schema.FindType("Leaf")));
  EXPECT_EQ(schema.FindType("Any")->possible_types()[1]->name(), "Branch");
  EXPECT_EQ(schema.FindType("Leaf")->FindField("value")->deprecation_reason, "gone");
  // This field comes from the extend block, whose fields are merged into Leaf.
  EXPECT_EQ(schema.FindType("Leaf")->FindField("extra")->type->name(), "Int");
  // B carries a bare @deprecated, so the default reason of the directive is filled in.
  EXPECT_EQ(schema.FindType("Kind")->FindEnumValue("B")->deprecation_reason, "No longer supported");
  EXPECT_EQ(schema.FindType("Filter")->FindInputField("text")->coerced_default, boost::json::value("x"));
  EXPECT_TRUE(schema.mutation_type()->FindField("logout")->arguments.empty());
  EXPECT_TRUE(schema.FindDirective("tag")->repeatable);
  for (const char* builtin : {"skip", "include", "deprecated", "specifiedBy"}) EXPECT_NE(schema.FindDirective(builtin), nullptr);
  // The scalars are present because the schema text refers to them; Float, for example, is used
  // only by the value field of Leaf.
  for (const char* name : {"Int", "Float", "String", "Boolean", "ID", "__Schema", "__Type", "__TypeKind"})
    EXPECT_NE(schema.FindType(name), nullptr) << name;
  // The meta fields are read from the schema itself, not looked up on the query type.
  EXPECT_EQ(schema.schema_meta_field().type->ToString(), "__Schema!");
  EXPECT_EQ(schema.typename_meta_field().type->ToString(), "String!");
}

TEST(SchemaTest, WrappingTypesAreInterned) {
  auto schema = *Schema::Parse("type Query { a: [Int!] }");
  const Type* declared = schema->query_type()->FindField("a")->type;
  auto reference = language::ParseType("[Int!]");
  ASSERT_TRUE(reference);
  // A reference parsed from separate text resolves to the very object the field holds, so wrapped
  // types can be compared by pointer just like named ones.
  EXPECT_EQ(schema->TypeFromAST(*reference), declared);
  // Wrapping a type that is already non-null adds nothing; there is no Int!!.
  EXPECT_EQ(schema->NonNullOf(schema->NonNullOf(schema->FindType("Int"))), schema->NonNullOf(schema->FindType("Int")));
  // An unknown name yields null for the whole reference, not a list around null.
  EXPECT_EQ(schema->TypeFromAST(*language::ParseType("[Nope]")), nullptr);
}

TEST(SchemaTest, TypeComparators) {
  auto schema = *Schema::Parse(kSchema);
  const Type* node = schema->FindType("Node");
  const Type* leaf = schema->FindType("Leaf");
  const Type* any = schema->FindType("Any");
  // Non-null may stand in for nullable but not the other way round, and lists follow their items:
  // [Leaf!] is a subtype of [Node] because Leaf! is a subtype of Node.
  EXPECT_TRUE(schema->IsTypeSubTypeOf(leaf, node));
  EXPECT_TRUE(schema->IsTypeSubTypeOf(schema->NonNullOf(leaf), node));
  EXPECT_FALSE(schema->IsTypeSubTypeOf(leaf, schema->NonNullOf(node)));
  EXPECT_TRUE(schema->IsTypeSubTypeOf(schema->ListOf(schema->NonNullOf(leaf)), schema->ListOf(node)));
  EXPECT_FALSE(schema->IsTypeSubTypeOf(node, leaf));
  // Two types overlap when they share a possible object type: Node and Any share Leaf and Branch,
  // while two different object types share nothing.
  EXPECT_TRUE(schema->DoTypesOverlap(node, any));
  EXPECT_TRUE(schema->DoTypesOverlap(leaf, any));
  EXPECT_FALSE(schema->DoTypesOverlap(leaf, schema->FindType("Branch")));
}

// As in graphql-js, a built-in scalar belongs to the schema only when something
// refers to it; String and Boolean always do (introspection).
TEST(SchemaTest, UnusedBuiltInScalarsAreLeftOut) {
  auto schema = *Schema::Parse("type Query { a: Int }");
  EXPECT_NE(schema->FindType("Int"), nullptr);
  EXPECT_NE(schema->FindType("String"), nullptr);
  EXPECT_NE(schema->FindType("Boolean"), nullptr);
  EXPECT_EQ(schema->FindType("Float"), nullptr);
  EXPECT_EQ(schema->FindType("ID"), nullptr);
  // The unused scalar must be absent from the listing as well as from lookup by name.
  for (const Type* type : schema->types()) EXPECT_NE(type->name(), "Float");
}

TEST(SchemaTest, RootTypesByNameWithoutASchemaBlock) {
  // With no schema block, the types called Query and Mutation become the roots.
  auto schema = Schema::Parse("type Query { a: Int } type Mutation { b: Int }");
  ASSERT_TRUE(schema);
  EXPECT_EQ((*schema)->query_type()->name(), "Query");
  EXPECT_EQ((*schema)->mutation_type()->name(), "Mutation");
}

TEST(SchemaTest, RejectsBrokenSchemas) {
  struct Case {
    const char* sdl;
    const char* message;
  };
  // Messages are compared whole. One that contains a closing parenthesis followed by a quote needs
  // the m delimiter, or the raw string would end early. A type without a body gets through the
  // parser and fails only in a later check. In the last case the text is 19 characters long, so
  // the end of input is reported at column 20.
  const Case cases[] = {
      {"type Query { a: Chanel }", R"(Unknown type "Chanel" in field "Query.a".)"},
      {"type Query { a(x: Nope): Int }", R"m(Unknown type "Nope" in argument "Query.a(x:)".)m"},
      {"type Query { a: Int } type Query { b: Int }", R"(There can be only one type named "Query".)"},
      {"type Mutation { a: Int }", "Query root type must be provided."},
      {"schema { query: In } input In { a: Int }", "Query root type must be Object type, it cannot be In."},
      {"type Query { a: In } input In { a: Int }", "The type of Query.a must be Output Type but got: In."},
      {"type Query { a(x: Query): Int }", "The type of Query.a(x:) must be Input Type but got: Query."},
      {"type Query { a: Int } input In { q: Query }", "The type of In.q must be Input Type but got: Query."},
      {"type Query { a: Int a: String }", R"(Field "Query.a" can only be defined once.)"},
      {"type Query", "Type Query must define one or more fields."},
      {"type Query { a: U } union U = Query | E enum E { X }",
       "Union type U can only include Object types, it cannot include E."},
      {"type Query { a: E } enum E", "Enum type E must define one or more values."},
      {"type Query { a(x: In): Int } input In", "Input Object type In must define one or more fields."},
      {"type Query implements I { a: Int } interface I { a: Int b: String }",
       "Interface field I.b expected but Query does not provide it."},
      {"type Query implements I { a: String } interface I { a: Int }",
       "Interface field I.a expects type Int but Query.a is type String."},
      {"type Query implements I { a: Int } interface I { a(x: Int): Int }",
       "Interface field argument I.a(x:) expected but Query.a does not provide it."},
      {"type Query implements Query { a: Int }",
       "Type Query must only implement Interface types, it cannot implement Query."},
      {"type Query { __a: Int }",
       R"(Name "__a" must not begin with "__", which is reserved by GraphQL introspection.)"},
      {"type Query { a: Int } type __Mine { a: Int }",
       R"(Name "__Mine" must not begin with "__", which is reserved by GraphQL introspection.)"},
      {"type Query { a: Int } scalar String",
       R"(Type "String" already exists in the schema. It cannot also be defined in this type definition.)"},
      {"type Query { a: Int } extend type Nope { b: Int }", R"(Cannot extend type "Nope" because it is not defined.)"},
      {"type Query { a: Int @nope }", R"(Unknown directive "@nope" on field "Query.a".)"},
      {"type Query @deprecated { a: Int }", R"(Directive "@deprecated" may not be used on OBJECT (type "Query").)"},
      {"type Query { a(x: Int = \"s\"): Int }", R"m(The default value of argument "Query.a(x:)" is not a valid Int: "s".)m"},
      {"type Query { a(x: In): Int } input In { self: In! }",
       R"(Cannot reference Input Object "In" within itself through a series of non-null fields: "self".)"},
      {"type Query { a: Int } query { a }", "A schema holds only type-system definitions; found an operation or fragment at line 1."},
      {"type Query { a: Int", "Syntax Error: Expected Name, found <EOF>. (line 1, column 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdl);
    auto schema = Schema::Parse(c.sdl);
    // A schema that builds ends the whole test here, because error() is meant to be read only from
    // a failed result.
    ASSERT_FALSE(schema);
    EXPECT_EQ(schema.error().message(), c.message);
  }
}

}  // namespace
}  // namespace graphql
