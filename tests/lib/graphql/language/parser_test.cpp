// The parser: executable documents and the type-system language, locations,
// descriptions (strings and # comments), the empty-arguments option, errors
// with positions, and the limits on depth, tokens and encoding.
#include "graphql/language/parser.h"

#include <gtest/gtest.h>

#include "graphql/language/printer.h"

namespace graphql::language {
namespace {

// Parses GraphQL text and checks the resulting tree, its printed form, or the error message and
// position. The two long documents at the top feed the round-trip test, which prints a parsed
// document, parses that output and prints it again. The tests after it use short inputs where each
// column can be counted by hand. Options for comment descriptions, empty argument lists and limits
// are passed with each call, so no test affects another.
constexpr std::string_view kKitchenSinkQuery = R"graphql(query queryName($foo: ComplexType, $site: Site = MOBILE) @onQuery {
  whoever123is: node(id: [123, 456]) {
    id
    ... on User @onInlineFragment {
      field2 {
        id
        alias: field1(first: 10, after: $foo) @include(if: $foo) {
          id
          ...frag @onFragmentSpread
        }
      }
    }
    ... @skip(unless: $foo) {
      id
    }
    ... {
      id
    }
  }
}

mutation likeStory @onMutation {
  like(story: 123) @onField {
    story {
      id @onField
    }
  }
}

subscription StoryLikeSubscription($input: StoryLikeSubscribeInput @onVariableDefinition) @onSubscription {
  storyLikeSubscribe(input: $input) {
    story {
      likers {
        count
      }
    }
  }
}

fragment frag on Friend @onFragmentDefinition {
  foo(size: $size, bar: $b, obj: {key: "value", block: """
  block string uses \"""
  """})
}

{
  unnamed(truthy: true, falsy: false, nullish: null)
  query
}

{
  __typename
})graphql";

// Covers each kind of type definition with a body, with directives, bare and extended, plus schema
// and directive definitions. Names such as Two and QueryType are used but never defined here,
// which is fine because parsing does not resolve names.
constexpr std::string_view kKitchenSinkSDL = R"graphql("""This is a description of the schema as a whole."""
schema {
  query: QueryType
  mutation: MutationType
}

"""
This is a description
of the `Foo` type.
"""
type Foo implements Bar & Baz & Two {
  "Description of the `one` field."
  one: Type
  """This is a description of the `two` field."""
  two(
    """This is a description of the `argument` argument."""
    argument: InputType!
  ): Type
  three(argument: InputType, other: String): Int
  four(argument: String = "string"): String
  five(argument: [String] = ["string", "string"]): String
  six(argument: InputType = {key: "value"}): Type
  seven(argument: Int = null): Type
}

type AnnotatedObject @onObject(arg: "value") {
  annotatedField(arg: Type = "default" @onArgumentDefinition): Type @onField
}

type UndefinedType

extend type Foo {
  seven(argument: [String]): Type
}

extend type Foo @onType

interface Bar {
  one: Type
  four(argument: String = "string"): String
}

interface AnnotatedInterface @onInterface {
  annotatedField(arg: Type @onArgumentDefinition): Type @onField
}

interface UndefinedInterface

extend interface Bar implements Two {
  two(argument: InputType!): Type
}

extend interface Bar @onInterface

interface Baz implements Bar & Two {
  one: Type
  two(argument: InputType!): Type
  four(argument: String = "string"): String
}

union Feed = Story | Article | Advert

union AnnotatedUnion @onUnion = A | B

union AnnotatedUnionTwo @onUnion = A | B

union UndefinedUnion

extend union Feed = Photo | Video

extend union Feed @onUnion

scalar CustomScalar

scalar AnnotatedScalar @onScalar

extend scalar CustomScalar @onScalar

enum Site {
  """This is a description of the `DESKTOP` value"""
  DESKTOP
  """This is a description of the `MOBILE` value"""
  MOBILE
  "This is a description of the `WEB` value"
  WEB
}

enum AnnotatedEnum @onEnum {
  ANNOTATED_VALUE @onEnumValue
  OTHER_VALUE
}

enum UndefinedEnum

extend enum Site {
  VR
}

extend enum Site @onEnum

input InputType {
  key: String!
  answer: Int = 42
}

input AnnotatedInput @onInputObject {
  annotatedField: Type @onInputFieldDefinition
}

input UndefinedInput

extend input InputType {
  other: Float = 1.23e4 @onInputFieldDefinition
}

extend input InputType @onInputObject

"""This is a description of the `@skip` directive"""
directive @skip(
  """This is a description of the `if` argument"""
  if: Boolean! @onArgumentDefinition
) on FIELD | FRAGMENT_SPREAD | INLINE_FRAGMENT

directive @include(if: Boolean!) on FIELD | FRAGMENT_SPREAD | INLINE_FRAGMENT

directive @include2(if: Boolean!) on FIELD | FRAGMENT_SPREAD | INLINE_FRAGMENT

directive @myRepeatableDir(name: String!) repeatable on OBJECT | INTERFACE

extend schema @onSchema

extend schema @onSchema {
  subscription: SubscriptionType
})graphql";

TEST(ParserTest, KitchenSinkDocumentsParseAndPrintStably) {
  for (std::string_view text : {kKitchenSinkQuery, kKitchenSinkSDL}) {
    auto document = Parse(text);
    ASSERT_TRUE(document) << document.error().message << " at " << document.error().locations[0].line << ":"
                          << document.error().locations[0].column;
    // The first print is not compared with the original text, since the printer may lay it out
    // differently. What must hold is that printing is stable: its own output parses and prints
    // back unchanged.
    std::string printed = Print(*document);
    auto reparsed = Parse(printed);
    ASSERT_TRUE(reparsed) << reparsed.error().message << "\n" << printed;
    EXPECT_EQ(Print(*reparsed), printed);
  }
  // Unnamed operations beside named ones and undeclared variables such as $size are accepted,
  // because the parser checks grammar only. When adding a definition to either sample, update its
  // count below.
  auto query = Parse(kKitchenSinkQuery);
  EXPECT_EQ(query->definitions.size(), 6u);
  auto sdl = Parse(kKitchenSinkSDL);
  // Extensions are not merged into the type they extend. The 37 are 24 definitions and 13
  // extensions, so Foo alone accounts for three.
  EXPECT_EQ(sdl->definitions.size(), 37u);
}

TEST(ParserTest, PrintsQueriesAsGraphQLJS) {
  // After C++ unescaping, the string holds a backslash and an n, which is a GraphQL escape. The
  // expected text is a raw literal with the same two characters, so the printer must write the
  // escape and not a real line break.
  auto document = Parse("query Q($a: [Int!]! = [1, 2]) { x: f(a: $a, o: {k: \"v\\n\"}) @skip(if: false) { ...F ... on T { g } } }");
  ASSERT_TRUE(document);
  EXPECT_EQ(Print(*document), R"(query Q($a: [Int!]! = [1, 2]) {
  x: f(a: $a, o: {k: "v\n"}) @skip(if: false) {
    ...F
    ... on T {
      g
    }
  }
})");
  // An unnamed query stays in its short form, without the query keyword, and there is no newline
  // after the last brace.
  EXPECT_EQ(Print(*Parse("{ a }")), "{\n  a\n}");
}

TEST(ParserTest, NodesCarryLocations) {
  // On the second line the alias starts at column 3, the field name at 10, the list at 21 and the
  // variable at 29. The exact spacing of this text is what the numbers below rely on.
  auto document = Parse("query Q {\n  alias: field(arg: [1, {a: $v}])\n}");
  ASSERT_TRUE(document);
  const OperationDefinition& operation = *document->definitions[0].AsOperation();
  EXPECT_EQ(operation.loc.line, 1u);
  const Field& field = *operation.selection_set.selections[0].AsField();
  // A field's location starts at its alias when it has one; the name carries its own location.
  EXPECT_EQ(field.loc.line, 2u);
  EXPECT_EQ(field.loc.column, 3u);
  EXPECT_EQ(field.alias->value, "alias");
  EXPECT_EQ(field.name.loc.column, 10u);
  const Value& list = field.arguments[0].value;
  EXPECT_EQ(list.kind, ValueKind::kList);
  EXPECT_EQ(list.loc.column, 21u);
  const Value& variable = list.list[1].fields[0].value;
  EXPECT_EQ(variable.kind, ValueKind::kVariable);
  // The text leaves out the dollar sign, but the location points at it.
  EXPECT_EQ(variable.text, "v");
  EXPECT_EQ(variable.loc.column, 29u);
  // start and end are offsets into the source body held by the document, with end just past the
  // last character. The slice runs from the alias to the closing parenthesis and leaves out the
  // newline.
  EXPECT_EQ(document->source->body.substr(field.loc.start, field.loc.end - field.loc.start),
            "alias: field(arg: [1, {a: $v}])");
}

TEST(ParserTest, DescriptionsFromStringsAndComments) {
  // Line layout matters in this text. A comment describes what follows only if it stands on its
  // own lines directly above, so adding or removing a blank line changes the results.
  auto document = Parse(R"graphql(
# The root type.
#   Indented second line.
type Query {
  # Finds one.
  one(
    # The key.
    key: String
  ): Int
  "Given as a string."
  # and not this comment
  two: Int
  three: Int # trailing comments are not descriptions

  # Separated from the field by a blank line.

  four: Int
}
# The kinds.
enum Kind {
  # First.
  A
}
)graphql");
  ASSERT_TRUE(document);
  const TypeDefinition& query = *document->definitions[0].AsType();
  // Three spaces follow the second # and two remain, so the indent relative to the first line
  // survives.
  EXPECT_EQ(query.description, "The root type.\n  Indented second line.");
  EXPECT_EQ(query.fields[0].description, "Finds one.");
  EXPECT_EQ(query.fields[0].arguments[0].description, "The key.");
  // The string wins, even though a comment stands between it and the field name.
  EXPECT_EQ(query.fields[1].description, "Given as a string.");
  // The comment after "three" shares its line, so it describes neither that field nor the next
  // one.
  EXPECT_EQ(query.fields[2].description, std::nullopt);
  EXPECT_EQ(query.fields[3].description, std::nullopt);
  const TypeDefinition& kind = *document->definitions[1].AsType();
  EXPECT_EQ(kind.description, "The kinds.");
  EXPECT_EQ(kind.enum_values[0].description, "First.");

  ParseOptions no_comments;
  // Comments become descriptions by default; with this off, the same comment line leaves the
  // description unset.
  no_comments.comment_descriptions = false;
  EXPECT_EQ(Parse("# x\ntype Q { a: Int }", no_comments)->definitions[0].AsType()->description, std::nullopt);
}

TEST(ParserTest, EmptyArgumentListNeedsTheOption) {
  // The closing parenthesis is at column 24: "type Mutation { " takes 16 characters, "logout" runs
  // to 22 and the opening parenthesis is 23.
  constexpr std::string_view sdl = "type Mutation { logout(): Session! }";
  auto strict = Parse(sdl);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message, "Syntax Error: Expected Name, found \")\".");
  EXPECT_EQ(strict.error().locations[0], (SourceLocation{1, 24}));
  ParseOptions options;
  options.allow_empty_argument_definitions = true;
  auto lenient = Parse(sdl, options);
  ASSERT_TRUE(lenient) << lenient.error().message;
  // The accepted form leaves an empty argument list and no other trace on the field.
  EXPECT_TRUE(lenient->definitions[0].AsType()->fields[0].arguments.empty());
  // Queries still need at least one argument between parentheses.
  EXPECT_FALSE(Parse("{ logout() }", options));
}

TEST(ParserTest, SyntaxErrorsWithPositions) {
  struct Case {
    std::string_view text;
    std::string_view message;
    uint32_t line, column;
  };
  // Errors point at the token that did not fit. At the end of input that is one past the last
  // character, so "{ a" gives column 4. After a spread, "on" always begins a type condition, so "{
  // ...on }" fails at the brace where a type name should be, and a fragment cannot be named "on".
  // An extension that adds nothing is an error too, found only at the end of the text.
  const Case cases[] = {
      {"", "Syntax Error: Unexpected <EOF>.", 1, 1},
      {"{", "Syntax Error: Expected Name, found <EOF>.", 1, 2},
      {"{ a", "Syntax Error: Expected Name, found <EOF>.", 1, 4},
      {"{}", "Syntax Error: Expected Name, found \"}\".", 1, 2},
      {"query", "Syntax Error: Expected \"{\", found <EOF>.", 1, 6},
      {"notanoperation Foo { field }", "Syntax Error: Unexpected Name \"notanoperation\".", 1, 1},
      {"...", "Syntax Error: Unexpected \"...\".", 1, 1},
      {"{ ...MissingOn }\nfragment MissingOn Type", "Syntax Error: Expected \"on\", found Name \"Type\".", 2, 20},
      {"{ field: {} }", "Syntax Error: Expected Name, found \"{\".", 1, 10},
      {"{ field(arg: ) }", "Syntax Error: Unexpected \")\".", 1, 14},
      {"fragment on on on { on }", "Syntax Error: Unexpected Name \"on\".", 1, 10},
      {"{ ...on }", "Syntax Error: Expected Name, found \"}\".", 1, 9},
      {"query Foo($x: Complex = { a: { b: [ $var ] } }) { field }",
       "Syntax Error: Unexpected variable \"$var\" in constant value.", 1, 37},
      {"{ f(a: \"x\" }", "Syntax Error: Expected Name, found \"}\".", 1, 12},
      {"type Q { a: Int }\nextend type Q", "Syntax Error: Unexpected <EOF>.", 2, 14},
      {"enum E { true }", "Syntax Error: Name \"true\" is reserved and cannot be used for an enum value.", 1, 10},
      {"directive @d on NOWHERE", "Syntax Error: Unexpected Name \"NOWHERE\".", 1, 17},
      {"\"desc\" query { a }", "Syntax Error: Unexpected description, descriptions are supported only on type definitions.",
       1, 1},
      {"type T { a: [Int }", "Syntax Error: Expected \"]\", found \"}\".", 1, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto document = Parse(c.text);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().message, c.message);
    ASSERT_EQ(document.error().locations.size(), 1u);
    EXPECT_EQ(document.error().locations[0], (SourceLocation{c.line, c.column}));
  }
}

TEST(ParserTest, LimitsOnDepthTokensAndEncoding) {
  auto repeat = [](std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  // Small limits keep the inputs short; what they are checked against is the count, not the time
  // or memory used.
  ParseOptions options;
  options.max_depth = 10;
  options.max_tokens = 50;
  struct Case {
    std::string text;
    std::string_view message;
  };
  // Selection sets, list values, object values and list types each get eleven levels, as each
  // nests in its own way. The object case has 52 tokens in all, but its eleventh opening brace is
  // token 36 at most, so the depth limit is reached before the token limit. Comments are tried
  // before, inside and after the selection set; those after the last token count as well. Only
  // messages are compared here, not positions.
  const Case cases[] = {
      {repeat("{a", 11) + repeat("}", 11), "Syntax Error: Document is nested more than 10 levels deep. Parsing aborted."},
      {"{ a(x: " + repeat("[", 11) + repeat("]", 11) + ") }",
       "Syntax Error: Document is nested more than 10 levels deep. Parsing aborted."},
      {"{ a(x: " + repeat("{b: ", 11) + "1" + repeat("}", 11) + ") }",
       "Syntax Error: Document is nested more than 10 levels deep. Parsing aborted."},
      {"query($v: " + repeat("[", 11) + "Int" + repeat("]", 11) + ") { a }",
       "Syntax Error: Document is nested more than 10 levels deep. Parsing aborted."},
      {"{ " + repeat("a ", 60) + "}", "Syntax Error: Document contains more than 50 tokens. Parsing aborted."},
      // Comments count: a body of comment lines is no free read.
      {repeat("#\n", 60) + "{ a }", "Syntax Error: Document contains more than 50 tokens. Parsing aborted."},
      {"{ a " + repeat("# c\n", 60) + "}", "Syntax Error: Document contains more than 50 tokens. Parsing aborted."},
      {"{ a }" + repeat("\n#", 60), "Syntax Error: Document contains more than 50 tokens. Parsing aborted."},
      {"{ a(s: \"\xE2\x82\") }", "Syntax Error: Invalid UTF-8 byte sequence."},
  };
  for (const Case& c : cases) {
    // Some inputs run to over a hundred characters, so the trace shows only the first forty.
    SCOPED_TRACE(c.text.substr(0, 40));
    auto document = Parse(c.text, options);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().message, c.message);
  }
  // Just inside the limits: 3 tokens and 47 comments.
  EXPECT_TRUE(Parse(repeat("{a", 10) + repeat("}", 10), options));
  // 47 and 3 make exactly 50, which is still allowed; the end of input is not counted as a token.
  // The line above likewise uses exactly ten levels.
  EXPECT_TRUE(Parse(repeat("#\n", 47) + "{ a }", options));
  // One more comment makes 51 and fails, which pins the limit from the other side.
  EXPECT_FALSE(Parse(repeat("#\n", 48) + "{ a }", options));
  // The default depth limit protects the stack without an option.
  EXPECT_FALSE(Parse(repeat("{a", 100000) + repeat("}", 100000)));
  EXPECT_FALSE(Parse(repeat("[", 100000)));
}

TEST(ParserTest, StandaloneValuesAndTypes) {
  // Variables are allowed here, unlike in the default value of a variable. The block string must
  // also print as a block string, so the tree has to remember which form was used.
  auto value = ParseValue(R"({a: [1, 2.5, "s", true, null, ENUM, $v], b: """x"""})");
  ASSERT_TRUE(value);
  EXPECT_EQ(Print(*value), R"({a: [1, 2.5, "s", true, null, ENUM, $v], b: """x"""})");
  auto type = ParseType("[[String!]]!");
  ASSERT_TRUE(type);
  EXPECT_EQ(Print(*type), "[[String!]]!");
  // NamedType looks through the list and non-null wrappers, here two lists and two marks, down to
  // the name inside.
  EXPECT_EQ(type->NamedType().value, "String");
  EXPECT_FALSE(ParseType("[String"));
  // The whole text has to be one value: "1" alone would parse, but the 2 left over makes this an
  // error.
  EXPECT_FALSE(ParseValue("1 2"));
}

}  // namespace
}  // namespace graphql::language
