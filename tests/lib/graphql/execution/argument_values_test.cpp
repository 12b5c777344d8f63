// Argument values of requests that repeat them: aliases of one field share
// one coerced value, and what the coerced values hold together is bounded
// before any of them is made.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::GuardedAnswer;

constexpr std::string_view kSchema = R"graphql(
type Query { echo(name: String, tags: [String!], filter: Filter): String }
input Filter { name: String tags: [String!] }
)graphql";

// The coerced arguments each call of `echo` saw, by address.
struct Seen {
  std::mutex mutex;
  std::set<const void*> arguments;
  int calls = 0;
};

std::shared_ptr<const Executor> MakeExecutor(std::shared_ptr<Seen> seen, ExecutorOptions options = {}) {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query").Field("echo", [seen](const Root&, const Arguments& args) {
    std::lock_guard lock(seen->mutex);
    seen->arguments.insert(&args.values());
    ++seen->calls;
    return std::string("echo");
  });
  return testing::MustCreate(kSchema, std::move(bindings), std::move(options));
}

std::string Aliases(std::string_view variables, int count, std::string_view field) {
  std::string out = "query" + std::string(variables) + " {";
  for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + ": " + std::string(field);
  return out + " }";
}

std::string Repeated(int count, std::string_view item) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i > 0 ? " " : "") + std::string(item);
  return out;
}

std::string StringVariable(std::string_view name, size_t bytes) {
  return "{\"" + std::string(name) + "\": \"" + std::string(bytes, 'v') + "\"}";
}

constexpr std::string_view kTooLarge = "The query's arguments exceed the size limit of 16777216 bytes.";

TEST(ArgumentValuesTest, AliasesWithTheSameArgumentsShareOneValue) {
  const struct {
    const char* name;
    std::string query;
    std::string variables;
  } kCases[] = {
      {"a variable", Aliases("($n: String)", 100, "echo(name: $n)"), StringVariable("n", 1000)},
      {"an input object variable", Aliases("($f: Filter)", 100, "echo(filter: $f)"),
       R"({"f": {"name": "x", "tags": ["a", "b"]}})"},
      {"no arguments", Aliases("", 100, "echo"), "{}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto seen = std::make_shared<Seen>();
    auto executor = MakeExecutor(seen);
    std::string answer = GuardedAnswer(*executor, c.query, c.variables);
    ASSERT_TRUE(boost::json::parse(answer).as_object().contains("data")) << answer.substr(0, 500);
    EXPECT_EQ(seen->calls, 100);
    EXPECT_EQ(seen->arguments.size(), 1u);
  }
}

// Aliases that differ in their arguments each get their own value.
TEST(ArgumentValuesTest, DifferentArgumentsAreNotShared) {
  auto seen = std::make_shared<Seen>();
  auto executor = MakeExecutor(seen);
  std::string answer =
      GuardedAnswer(*executor, R"({ a: echo(name: "a") b: echo(name: "b") c: echo(tags: ["a"]) })");
  EXPECT_TRUE(testing::SameJSON(answer, R"({"data":{"a":"echo","b":"echo","c":"echo"}})"));
  EXPECT_EQ(seen->arguments.size(), 3u);
}

// A variable is copied wherever it is used: 4,000 uses of 8 KB would hold
// 32 MB from a request of 40 KB. Refused before anything is coerced.
TEST(ArgumentValuesTest, RepeatedLargeVariablesAreRefused) {
  const struct {
    const char* name;
    std::string query;
    std::string variables;
  } kCases[] = {
      {"one list of 4,000 uses", "query($v: String!) { echo(tags: [" + Repeated(4000, "$v") + "]) }",
       StringVariable("v", 8192)},
      {"lists in 400 aliases, each different", [] {
         std::string out = "query($v: String!) {";
         for (int i = 0; i < 400; ++i) out += " a" + std::to_string(i) + ": echo(tags: [" + Repeated(10, "$v") + "])";
         return out + " }";
       }(),
       StringVariable("v", 8192)},
      {"an input object holding 4,000 uses",
       "query($v: String!) { echo(filter: {tags: [" + Repeated(4000, "$v") + "]}) }", StringVariable("v", 8192)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto seen = std::make_shared<Seen>();
    auto executor = MakeExecutor(seen);
    std::string answer = GuardedAnswer(*executor, c.query, c.variables);
    EXPECT_TRUE(testing::SameJSON(
        answer, R"({"errors":[{"message":")" + std::string(kTooLarge) + R"(","locations":[{"line":1,"column":1}]}]})"))
        << answer.substr(0, 500);
    EXPECT_EQ(seen->calls, 0);
  }
}

// 2,100 aliases of one large variable share it: the request runs (copies
// would hold 17 MB).
TEST(ArgumentValuesTest, SharedValuesCountOnce) {
  auto seen = std::make_shared<Seen>();
  auto executor = MakeExecutor(seen);
  std::string answer = GuardedAnswer(*executor, Aliases("($n: String)", 2100, "echo(name: $n)"), StringVariable("n", 8192));
  ASSERT_TRUE(boost::json::parse(answer).as_object().contains("data")) << answer.substr(0, 500);
  EXPECT_EQ(seen->calls, 2100);
}

// `echo(name: $n)` with "abcd": the argument's name (4) and its value (16 + 4).
TEST(ArgumentValuesTest, LimitIsExact) {
  for (uint64_t limit : {24u, 23u}) {
    SCOPED_TRACE(limit);
    auto seen = std::make_shared<Seen>();
    auto executor = MakeExecutor(seen, ExecutorOptions{.max_argument_bytes = limit});
    std::string answer = GuardedAnswer(*executor, "query($n: String) { echo(name: $n) }", R"({"n": "abcd"})");
    if (limit == 24) {
      EXPECT_TRUE(testing::SameJSON(answer, R"({"data":{"echo":"echo"}})"));
    } else {
      EXPECT_TRUE(testing::SameJSON(answer, R"({"errors":[{"message":"The query's arguments exceed the size limit of 23 bytes.",
                                                            "locations":[{"line":1,"column":1}]}]})"));
    }
  }
}

// The cost is decided first: a document above both limits gets the cost error.
TEST(ArgumentValuesTest, CostIsCheckedBeforeArguments) {
  auto executor = MakeExecutor(std::make_shared<Seen>(), ExecutorOptions{.max_cost = 2, .max_argument_bytes = 1});
  std::string answer = GuardedAnswer(*executor, Aliases("($n: String)", 3, "echo(name: $n)"), R"({"n": "abcd"})");
  EXPECT_TRUE(testing::SameJSON(answer, R"({"errors":[{"message":"The query's estimated cost exceeds the cost limit of 2.",
                                                        "locations":[{"line":1,"column":1}]}]})"));
}

}  // namespace
}  // namespace graphql
