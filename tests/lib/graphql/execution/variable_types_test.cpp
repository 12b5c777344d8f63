// The types of variables: a request may write any wrapping of an input type,
// and none of them stays in the schema that all requests share.
#include <gtest/gtest.h>

#include <string>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::GuardedAnswer;

constexpr std::string_view kSchema = "type Query { echo(tags: [String!], deep: [[Int]]): String }";

std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query").Field("echo", [](const Root&) { return std::string("echo"); });
  return testing::MustCreate(kSchema, std::move(bindings));
}

// `[[...[Int!]...]]` with `depth` lists, every other level non-null.
std::string Wrapping(int depth, std::string_view name) {
  std::string out(name);
  for (int i = 0; i < depth; ++i) out = "[" + out + (i % 2 == 0 ? "!]" : "]");
  return out;
}

TEST(VariableTypesTest, RequestsAddNoWrappingTypesToTheSchema) {
  auto executor = MakeExecutor();
  const Schema& schema = executor->schema();
  const size_t declared = schema.wrapper_types();
  for (int depth = 1; depth <= 40; ++depth) {
    SCOPED_TRACE(depth);
    // Valid where the type fits, refused elsewhere: neither may stay.
    std::string answer = GuardedAnswer(
        *executor, "query($a: " + Wrapping(depth, "Int") + ", $b: " + Wrapping(depth, "String") + ") { echo(deep: $a) echo(tags: $b) }",
        "{\"a\": [[1]], \"b\": [\"x\"]}");
    EXPECT_NE(answer.find("\"errors\""), std::string::npos);
  }
  // Those that fit run as before.
  EXPECT_TRUE(testing::SameJSON(GuardedAnswer(*executor, "query($a: [[Int]!], $b: [String!]!) { echo(deep: $a) x: echo(tags: $b) }",
                                              R"({"a": [[1]], "b": ["x"]})"),
                                R"({"data":{"echo":"echo","x":"echo"}})"));
  EXPECT_EQ(schema.wrapper_types(), declared);
}

}  // namespace
}  // namespace graphql
