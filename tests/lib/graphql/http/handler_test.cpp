// GraphQL over HTTP: statuses, content types and bodies for good requests,
// bad bodies, validation errors and field errors.
#include "graphql/http/handler.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace graphql::http {
namespace {

// Passes raw request bodies to Handle and checks the status, content type and body of the
// response. The executor behind it has two fields: hello falls back to "you" without a name, and
// broken fails, which gives a field error on demand. A body that is a usable request object gets
// status 200 and JSON, even when the query in it fails, while other bodies get 400 and plain text.
std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query")
      .Field("hello", [](const Root&, const Arguments& args) { return "hello " + args.Optional<std::string>("name").value_or("you"); })
      .Field("broken", [](const Root&) { return base::Result<int>(base::Fail("not found")); });
  auto schema = Schema::Parse("type Query { hello(name: String): String! broken: Int }");
  auto executor = Executor::Create(*schema, std::move(bindings));
  EXPECT_TRUE(executor) << executor.error().message();
  return *executor;
}

TEST(HandlerTest, Answers) {
  auto executor = MakeExecutor();
  struct Case {
    const char* name;
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"query only", R"({"query": "{ hello }"})", R"({"data":{"hello":"hello you"}})"},
      {"variables and operation name",
       R"({"query": "query A { a: hello } query B($n: String) { hello(name: $n) }", "operationName": "B", "variables": {"n": "me"}, "extra": 1})",
       R"({"data":{"hello":"hello me"}})"},
      {"null members count as left out", R"({"query": "{ hello }", "operationName": null, "variables": null})",
       R"({"data":{"hello":"hello you"}})"},
      {"field error keeps data", R"({"query": "{ broken hello }"})",
       R"({"data":{"broken":null,"hello":"hello you"},"errors":[{"message":"not found","locations":[{"line":1,"column":3}],"path":["broken"]}]})"},
      {"no query at all", R"({})", R"({"errors":[{"message":"Syntax Error: Unexpected <EOF>.","locations":[{"line":1,"column":1}]}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = Handle(*executor, c.body, {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "application/json");
    // Both sides are compared as parsed JSON, so the order of object members and the spacing do
    // not matter.
    EXPECT_EQ(boost::json::parse(response.body), boost::json::parse(c.expected)) << response.body;
  }
}

TEST(HandlerTest, ValidationErrorsHaveNoData) {
  auto executor = MakeExecutor();
  Response response = Handle(*executor, R"({"query": "{ nope }"})", {});
  EXPECT_EQ(response.status, 200);
  boost::json::value body = boost::json::parse(response.body);
  // The data member must be absent here, not null: validation failed, so nothing was executed.
  EXPECT_FALSE(body.as_object().contains("data"));
  ASSERT_TRUE(body.as_object().contains("errors"));
  EXPECT_FALSE(body.as_object().contains("extensions"));
}

TEST(HandlerTest, BodiesThatAreNotARequestObject) {
  auto executor = MakeExecutor();
  // A body of null is refused, although null members inside an object are accepted. Members of the
  // wrong type and text after the object are refused as well.
  for (const char* body : {"", "   ", "{", "[]", "\"query\"", "null", "{\"query\": 1}", "{\"variables\": [1]}",
                           "{\"operationName\": {}}", "{\"query\": \"{ hello }\"} trailing"}) {
    SCOPED_TRACE(body);
    Response response = Handle(*executor, body, {});
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
    // More than one byte with a newline at the end means that there is some message before the
    // newline.
    ASSERT_GT(response.body.size(), 1u);
    EXPECT_EQ(response.body.back(), '\n');
  }
}

}  // namespace
}  // namespace graphql::http
