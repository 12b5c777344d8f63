// Requests whose errors would repeat what they sent: huge keys, enum values
// and names. Every name taken from the request is cut short in a message, and
// an error list is bounded in bytes as well as in count.
#include <gtest/gtest.h>

#include <string>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::GuardedAnswer;

constexpr std::string_view kSchema = R"graphql(
type Query { echo(filter: Filter, tags: [String!], kinds: [Kind!]): String }
input Filter { name: String kind: Kind }
enum Kind { BOOK FILM }
)graphql";

std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query").Field("echo", [](const Root&) { return std::string("echo"); });
  return testing::MustCreate(kSchema, std::move(bindings));
}

// One key of a megabyte beside 50 unknown ones: each of the 51 errors
// printed the object with the key whole.
std::string HugeKey() {
  std::string out = R"({"f": {")" + std::string(1 << 20, 'k') + R"(": 1)";
  for (int i = 0; i < 50; ++i) out += ", \"u" + std::to_string(i) + "\": " + std::to_string(i);
  return out + "}}";
}

std::string Repeated(int count, std::string_view item) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i > 0 ? ", " : "") + std::string(item);
  return out;
}

constexpr std::string_view kTooManyVariableErrors =
    "Too many errors processing variables, error limit reached. Execution aborted.";
constexpr std::string_view kTooManyValidationErrors =
    "Too many validation errors, error limit reached. Validation aborted.";

struct Case {
  const char* name;
  std::string query;
  std::string variables;
  size_t max_errors;        // the answer holds at most this many errors
  std::string_view last;    // the last error's message (a prefix of it)
};

TEST(HostileErrorsTest, AnswersStaySmall) {
  const std::string long_name(100 * 1024, 'n');
  const Case kCases[] = {
      {"a key of a megabyte beside 50 unknown keys", "query($f: Filter) { echo(filter: $f) }", HugeKey(), 51,
       kTooManyVariableErrors},
      {"an enum value of a megabyte", "query($k: [Kind!]) { echo(kinds: $k) }",
       R"({"k": [")" + std::string(1 << 20, 'e') + R"("]})", 1, R"(Variable "$k" got invalid value "eee)"},
      {"50 errors of a variable whose name has 100 KB",
       "query($" + long_name + ": [String!]) { echo(tags: $" + long_name + ") }",
       "{\"" + long_name + "\": [" + Repeated(50, "1") + "]}", 51, kTooManyVariableErrors},
      {"four unknown fields of 20 KB each",
       "{ " + Repeated(4, std::string(20 * 1024, 'x')) + " }", "{}", 4, kTooManyValidationErrors},
  };
  auto executor = MakeExecutor();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string answer = GuardedAnswer(*executor, c.query, c.variables);
    EXPECT_LT(answer.size(), 80u * 1024) << answer.substr(0, 1000);
    boost::json::value parsed = boost::json::parse(answer);
    EXPECT_FALSE(parsed.as_object().contains("data"));
    const auto& errors = parsed.at("errors").as_array();
    ASSERT_FALSE(errors.empty());
    EXPECT_LE(errors.size(), c.max_errors);
    EXPECT_TRUE(std::string_view(errors.back().at("message").as_string()).starts_with(c.last))
        << errors.back().at("message").as_string().subview(0, 300);
  }
}

// Keys and enum values as the messages print them: whole up to 100 bytes.
TEST(HostileErrorsTest, NamesAreCutShortInMessages) {
  auto executor = MakeExecutor();
  const std::string key(150, 'k');
  std::string answer = GuardedAnswer(*executor, "query($f: Filter) { echo(filter: $f) }",
                                     R"({"f": {")" + key + R"(": 1, "kind": ")" + std::string(150, 'e') + R"("}})");
  const std::string cut_key = std::string(100, 'k') + "...";
  const std::string cut_value = std::string(100, 'e') + "...";
  EXPECT_TRUE(testing::SameJSON(answer, R"({"errors":[
    {"message":"Variable \"$f\" got invalid value \")" + std::string(99, 'e') + R"(...\" at \"f.kind\"; Value \")" +
                                            cut_value + R"(\" does not exist in \"Kind\" enum.","locations":[{"line":1,"column":7}]},
    {"message":"Variable \"$f\" got invalid value { )" + cut_key + R"(: 1, ... 1 more fields }; Field \")" + cut_key +
                                            R"(\" is not defined by type \"Filter\".","locations":[{"line":1,"column":7}]}]})"));
}

}  // namespace
}  // namespace graphql
