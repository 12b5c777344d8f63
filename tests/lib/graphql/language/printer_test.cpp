// Printing strings, block strings and type-system definitions as graphql-js does.
#include "graphql/language/printer.h"

#include <gtest/gtest.h>

#include "graphql/language/block_string.h"
#include "graphql/language/parser.h"

namespace graphql::language {
namespace {

// Compares exact printed text for strings, block strings and whole type-system documents, and
// checks that printed text parses back to the same value. PrintString and PrintBlockString are
// called directly with raw values, while Print gets a document that Parse built from schema text.
// The round-trip loops assert a parse before they read its result.
TEST(PrinterTest, StringLiterals) {
  // Control characters are judged by code point, not by byte: C2 85 is U+0085 and gets escaped,
  // while C3 A9 is é and passes through.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", R"("plain")"},
      {"quote \" and \\", R"("quote \" and \\")"},
      {"\n\t\r\b\f", R"("\n\t\r\b\f")"},
      {std::string_view("\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")"},
      {"\xC2\x85 \xC3\xA9", R"("\u0085 é")"},
  };
  for (const auto& [value, printed] : cases) EXPECT_EQ(PrintString(value), printed);
}

TEST(PrinterTest, BlockStrings) {
  // A final quote would run into the closing delimiter, so that value moves to lines of its own.
  // Leading spaces must stay on the opening line, because the parser strips common indentation
  // from later lines only.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"short", R"("""short""")"},
      {"two\nlines", "\"\"\"\ntwo\nlines\n\"\"\""},
      {"ends with quote\"", "\"\"\"\nends with quote\"\n\"\"\""},
      {"has \"\"\" inside", "\"\"\"has \\\"\"\" inside\"\"\""},
      {"  leading space", R"("""  leading space""")"},
  };
  for (const auto& [value, printed] : cases) {
    EXPECT_EQ(PrintBlockString(value), printed);
    // What prints must read back as the same value.
    auto parsed = ParseValue(printed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text, value);
  }
}

TEST(PrinterTest, TypeSystemDefinitions) {
  // Only the descriptions change form, from quoted strings to block strings. The rest is already
  // laid out as Print writes it, with no newline at the end.
  constexpr std::string_view sdl = R"("The query type."
type Query implements Node & Named @key {
  "A field."
  field(a: Int = 1, b: [String!]): String @deprecated(reason: "old")
}

union U = A | B

input In {
  x: Int = 2
}

enum E {
  A
  B @deprecated
}

directive @key(fields: String) repeatable on OBJECT | INTERFACE

extend type Query {
  more: Int
})";
  auto document = Parse(sdl);
  ASSERT_TRUE(document);
  EXPECT_EQ(Print(*document), R"("""The query type."""
type Query implements Node & Named @key {
  """A field."""
  field(a: Int = 1, b: [String!]): String @deprecated(reason: "old")
}

union U = A | B

input In {
  x: Int = 2
}

enum E {
  A
  B @deprecated
}

directive @key(fields: String) repeatable on OBJECT | INTERFACE

extend type Query {
  more: Int
})");
}

// Descriptions a block string cannot carry exactly print as quoted strings, so
// that printed text reads back to the same description.
TEST(PrinterTest, DescriptionsReadBackUnchanged) {
  // A block string drops blank lines at its start, so the third description, which begins with a
  // line feed, has to print as a quoted string.
  const char* cases[] = {"#  indented\n#  twice\ninput In { a: Int }", "#\n#\n# middle\n#\ntype T { a: Int }",
                         "\"\\nstarts with a line feed\" type T { a: Int }", "\"\"\"plain\"\"\" type T { a: Int }"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto document = Parse(text);
    ASSERT_TRUE(document);
    std::string printed = Print(*document);
    auto again = Parse(printed);
    ASSERT_TRUE(again) << printed;
    EXPECT_EQ(again->definitions[0].AsType()->description, document->definitions[0].AsType()->description) << printed;
  }
  EXPECT_EQ(Parse("#\n#\n# middle\n#\ntype T { a: Int }")->definitions[0].AsType()->description, "middle");
  // Comment lines without text give no description at all, not an empty one.
  EXPECT_EQ(Parse("#\n#\ntype T { a: Int }")->definitions[0].AsType()->description, std::nullopt);
}

}  // namespace
}  // namespace graphql::language
