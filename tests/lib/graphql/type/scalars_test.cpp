// Leaf coercion: output, JSON input and literal input of the built-in scalars
// and of enums, with graphql-js's messages; numbers printed as JavaScript does.
#include "graphql/type/scalars.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "graphql/language/parser.h"
#include "graphql/type/coerce.h"

namespace graphql {
namespace {

// Runs small tables of inputs through the three ways a leaf value is coerced and compares either
// the result or the exact error message. Serialize and ParseValue go through Check, which takes
// the coercion as a function pointer; ParseLiteral has its own loop, because its input is parsed
// as GraphQL rather than JSON. These tests take their types from TestSchema. The last two tests
// need no schema and pin how numbers and JSON values print.
std::shared_ptr<const Schema> TestSchema() {
  // Query names Float and ID so that FindType can find them: a built-in scalar that nothing refers
  // to is left out of the schema, and the tests dereference what FindType returns.
  return *Schema::Parse(
      "type Query { a: Int b: Float c: ID } enum Color { RED GREEN } input In { n: Int!, c: Color = RED, l: [Int] }");
}

struct Case {
  const char* type;
  // ParseLiteral puts GraphQL literal text here instead, such as 1e400 or RED.
  const char* input;  // JSON
  const char* expected;  // JSON of the result, or the error message
};

void Check(const Schema& schema, const Case& c, base::Result<boost::json::value> (*coerce)(const Type&, const boost::json::value&)) {
  SCOPED_TRACE(std::string(c.type) + " " + c.input);
  auto result = coerce(*schema.FindType(c.type), boost::json::parse(c.input));
  // The outcome decides how the expected text is read. If a coercion succeeds where a message was
  // expected, parsing that message as JSON throws, so the case still fails.
  if (result)
    EXPECT_EQ(*result, boost::json::parse(c.expected));
  else
    EXPECT_EQ(result.error().message(), c.expected);
}

TEST(ScalarsTest, Serialize) {
  auto schema = TestSchema();
  // Output coercion is lenient: the string "12" and true become the integers 12 and 1. Boost.JSON
  // does not treat an integer and a double as equal, so Int must turn 1.0 into an integer, and
  // Float must leave 3 as one. Int ends at 2147483647, so 2147483648 is the first value refused.
  const Case cases[] = {
      {"Int", "1", "1"},
      {"Int", "-2147483648", "-2147483648"},
      {"Int", "2147483648", "Int cannot represent non 32-bit signed integer value: 2147483648"},
      {"Int", "-2147483649", "Int cannot represent non 32-bit signed integer value: -2147483649"},
      {"Int", "1.0", "1"},
      {"Int", "1.5", "Int cannot represent non-integer value: 1.5"},
      {"Int", "\"12\"", "12"},
      {"Int", "\"x\"", "Int cannot represent non-integer value: \"x\""},
      {"Int", "true", "1"},
      {"Int", "[1]", "Int cannot represent non-integer value: [1]"},
      {"Int", "1e100", "Int cannot represent non 32-bit signed integer value: 1e+100"},
      {"Float", "1.5", "1.5"},
      {"Float", "3", "3"},
      {"Float", "\"2.5\"", "2.5"},
      {"Float", "\"x\"", "Float cannot represent non numeric value: \"x\""},
      {"String", "\"s\"", "\"s\""},
      {"String", "true", "\"true\""},
      {"String", "1.5", "\"1.5\""},
      {"String", "42", "\"42\""},
      {"String", "{\"a\": 1}", "String cannot represent value: { a: 1 }"},
      {"Boolean", "false", "false"},
      {"Boolean", "0", "false"},
      {"Boolean", "\"true\"", "Boolean cannot represent a non boolean value: \"true\""},
      {"ID", "\"x1\"", "\"x1\""},
      {"ID", "17", "\"17\""},
      {"ID", "1.5", "ID cannot represent value: 1.5"},
      {"Color", "\"RED\"", "\"RED\""},
      {"Color", "\"red\"", "Enum \"Color\" cannot represent value: \"red\""},
  };
  for (const Case& c : cases) Check(*schema, c, &SerializeLeaf);
}

TEST(ScalarsTest, ParseValue) {
  auto schema = TestSchema();
  // Input is stricter than output: for Int, a numeric string and true are refused here. Float must
  // turn 7 into the double 7.0, since an integer 7 would not compare equal. The closest suggestion
  // comes first, so GREN offers GREEN before RED.
  const Case cases[] = {
      {"Int", "7", "7"},
      {"Int", "7.0", "7"},
      {"Int", "\"7\"", "Int cannot represent non-integer value: \"7\""},
      {"Int", "2147483648", "Int cannot represent non 32-bit signed integer value: 2147483648"},
      {"Int", "true", "Int cannot represent non-integer value: true"},
      {"Float", "7", "7.0"},
      {"Float", "\"1\"", "Float cannot represent non numeric value: \"1\""},
      {"String", "\"s\"", "\"s\""},
      {"String", "1", "String cannot represent a non string value: 1"},
      {"Boolean", "1", "Boolean cannot represent a non boolean value: 1"},
      {"ID", "12", "\"12\""},
      {"ID", "true", "ID cannot represent value: true"},
      {"Color", "\"GREEN\"", "\"GREEN\""},
      {"Color", "\"GREN\"", "Value \"GREN\" does not exist in \"Color\" enum. Did you mean the enum value \"GREEN\" or \"RED\"?"},
      {"Color", "1", "Enum \"Color\" cannot represent non-string value: 1."},
  };
  for (const Case& c : cases) Check(*schema, c, &ParseLeafValue);
}

TEST(ScalarsTest, ParseLiteral) {
  auto schema = TestSchema();
  // Messages quote the number as written, even when it is too large to hold: 99999999999999999999
  // is beyond 64 bits and 1e400 beyond a double. A quoted "RED" is refused although the name
  // exists, because an enum literal must be a bare name.
  const Case cases[] = {
      {"Int", "12", "12"},
      {"Int", "12.5", "Int cannot represent non-integer value: 12.5"},
      {"Int", "99999999999999999999", "Int cannot represent non 32-bit signed integer value: 99999999999999999999"},
      {"Int", "\"1\"", "Int cannot represent non-integer value: \"1\""},
      {"Float", "1", "1.0"},
      {"Float", "1e400", "Float cannot represent non numeric value: 1e400"},
      {"String", "\"s\"", "\"s\""},
      {"String", "S", "String cannot represent a non string value: S"},
      {"Boolean", "true", "true"},
      {"ID", "123", "\"123\""},
      {"ID", "1.5", "ID cannot represent a non-string and non-integer value: 1.5"},
      {"Color", "RED", "\"RED\""},
      {"Color", "\"RED\"", "Enum \"Color\" cannot represent non-enum value: \"RED\". Did you mean the enum value \"RED\" or \"GREEN\"?"},
      {"Color", "BLUE", "Value \"BLUE\" does not exist in \"Color\" enum."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.input);
    auto literal = language::ParseValue(c.input);
    ASSERT_TRUE(literal);
    auto result = ParseLeafLiteral(*schema->FindType(c.type), *literal);
    if (result)
      EXPECT_EQ(*result, boost::json::parse(c.expected));
    else
      EXPECT_EQ(result.error().message(), c.expected);
  }
}

TEST(ScalarsTest, InputObjectsFromLiteralsAndJSON) {
  auto schema = TestSchema();
  const Type& in = *schema->FindType("In");
  boost::json::object variables{{"v", 5}};
  // n takes 5 from the variable, c is absent and takes its default RED, and the lone 3 becomes the
  // list [3].
  auto literal = language::ParseValue("{n: $v, l: 3}");
  auto coerced = ValueFromAST(in, *literal, &variables);
  ASSERT_TRUE(coerced);
  EXPECT_EQ(*coerced, boost::json::parse(R"({"n": 5, "c": "RED", "l": [3]})"));
  // A variable with no value leaves the required n unset, so the whole object fails, just as when
  // n is left out.
  EXPECT_FALSE(ValueFromAST(in, *language::ParseValue("{n: $missing}"), &variables));
  EXPECT_FALSE(ValueFromAST(in, *language::ParseValue("{c: GREEN}"), &variables));

  std::vector<std::string> errors;
  // Errors reach the callback with the path to the bad item; index 1 is the second item of l.
  // Comparing the whole vector also shows that the absent c raises no error.
  auto from_json = CoerceInputValue(in, boost::json::parse(R"({"n": 1, "l": [1, "x"]})"),
                                    [&](const std::vector<PathSegment>& path, const boost::json::value&, const std::string& message) {
                                      errors.push_back(PrintPathArray(path) + " " + message);
                                    });
  EXPECT_FALSE(from_json);
  EXPECT_EQ(errors, std::vector<std::string>{".l[1] Int cannot represent non-integer value: \"x\""});
}

TEST(ScalarsTest, NumbersPrintAsJavaScript) {
  // Both switches to exponents are covered: 1e20 still prints all its digits but 1e21 does not,
  // and 1.5e-6 prints as a plain decimal but 1e-7 does not.
  const std::pair<double, const char*> cases[] = {
      {1, "1"},         {1.5, "1.5"},       {-0.25, "-0.25"},  {1e21, "1e+21"},       {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},   {1.5e-6, "0.0000015"}, {123456.789, "123456.789"}, {0, "0"}, {2147483648.0, "2147483648"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(FormatNumber(number), text);
  // Nesting stops at the third level: the object inside the array inside the outer object prints
  // as [Object].
  EXPECT_EQ(Inspect(boost::json::parse(R"({"a": [1, "b", {"c": {"d": 1}}], "e": null})")),
            R"({ a: [1, "b", [Object]], e: null })");
}

// Values print as graphql-js prints them up to kMaxInspectLength bytes, and
// are cut short beyond, without splitting a character.
TEST(ScalarsTest, LargeValuesPrintCutShort) {
  // Builds JSON text of a chosen size: many(3, false) gives [0,1,2] and many(2, true) gives
  // {"key0":0,"key1":1}.
  auto many = [](int count, bool object) {
    std::string out = object ? "{" : "[";
    for (int i = 0; i < count; ++i)
      out += (i > 0 ? "," : "") + (object ? "\"key" + std::to_string(i) + "\":" : std::string()) + std::to_string(i);
    return out + (object ? "}" : "]");
  };
  struct Case {
    const char* name;
    std::string json;
    std::string printed;
  };
  // The limit is 100 bytes, opening punctuation included: a quote and 99 letters fill it, as do a
  // bracket, a quote and 98 letters. Lists also stop after ten items, however short. Fields have
  // no such count: the first ten take 92 bytes, so key10 still starts and ends at byte 101, which
  // leaves 20000 - 11 = 19989.
  const Case cases[] = {
      {"a string at the limit", "\"" + std::string(99, 'a') + "\"", "\"" + std::string(99, 'a') + "\""},
      {"one byte more", "\"" + std::string(100, 'a') + "\"", "\"" + std::string(99, 'a') + "...\""},
      {"a long string", "\"" + std::string(5000, 'a') + "\"", "\"" + std::string(99, 'a') + "...\""},
      {"a long string of two-byte characters", "\"" + [] {
         std::string out;
         for (int i = 0; i < 100; ++i) out += "\xC3\xA9";
         return out;
       }() + "\"",
       "\"" + [] {
         // The opening quote and 49 characters make 99 bytes; the fiftieth starts inside the limit
         // and is kept whole, ending at byte 101.
         std::string out;
         for (int i = 0; i < 50; ++i) out += "\xC3\xA9";
         return out;
       }() + "...\""},
      {"eleven items, as graphql-js", many(11, false), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ... 1 more items]"},
      {"long items", "[\"" + std::string(200, 'x') + "\", 2, 3]", "[\"" + std::string(98, 'x') + "...\", ... 2 more items]"},
      {"many fields", many(20000, true),
       "{ key0: 0, key1: 1, key2: 2, key3: 3, key4: 4, key5: 5, key6: 6, key7: 7, key8: 8, key9: 9, key10: 10, "
       "... 19989 more fields }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Inspect(boost::json::parse(c.json)), c.printed);
  }
}

}  // namespace
}  // namespace graphql
