// GraphQL over HTTP: statuses, content types and bodies for good requests,
// bad bodies, validation errors and field errors.
#include "graphql/http/handler.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace graphql::http {
namespace {

// Sends raw request bodies through Handle with a small two-field schema, and checks the helpers
// that pick an answer type and screen body types. Each test that executes queries builds its own
// executor here, so no state passes between tests. One field answers from an optional argument and
// the other always fails, which is enough to reach successes, field errors and validation errors.
// Checks look at the status, the content type and the body, because the answer type changes the
// first two but not the third.
std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query")
      .Field("hello", [](const Root&, const Arguments& args) { return "hello " + args.Optional<std::string>("name").value_or("you"); })
      .Field("broken", [](const Root&) { return base::Result<int>(base::Fail("not found")); });
  // broken is nullable, so its failure becomes null at that field and data survives. Declared as
  // Int!, the null would spread up to data and the "keeps data" cases would fail.
  auto schema = Schema::Parse("type Query { hello(name: String): String! broken: Int }");
  auto executor = Executor::Create(*schema, std::move(bindings));
  // This is EXPECT because gtest's ASSERT macros return void and cannot be used in a function that
  // returns a value. The streamed message is evaluated only on failure.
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
  // Every row here answers 200, even an empty object: without a query the text is parsed as an
  // empty document, giving a syntax error at 1:1. In the second row operationName picks B out of
  // two operations and the unknown member "extra" is ignored. In "{ broken hello }" the failing
  // field starts at column 3, after the brace and a space.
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
    // Both sides are parsed before comparing, so whitespace and member order do not matter. The
    // raw body is printed on a mismatch.
    EXPECT_EQ(boost::json::parse(response.body), boost::json::parse(c.expected)) << response.body;
  }
}

TEST(HandlerTest, ValidationErrorsHaveNoData) {
  auto executor = MakeExecutor();
  Response response = Handle(*executor, R"({"query": "{ nope }"})", {});
  EXPECT_EQ(response.status, 200);
  boost::json::value body = boost::json::parse(response.body);
  // The data key must be absent, not null: validation failed, so execution never began.
  EXPECT_FALSE(body.as_object().contains("data"));
  ASSERT_TRUE(body.as_object().contains("errors"));
  EXPECT_FALSE(body.as_object().contains("extensions"));
}

TEST(HandlerTest, BodiesThatAreNotARequestObject) {
  auto executor = MakeExecutor();
  // These cover blank input, truncated JSON, a top level that is not an object, members of the
  // wrong type and text after the object. Compare the null members in the Answers test, which are
  // accepted, with the number, array and object given here.
  for (const char* body : {"", "   ", "{", "[]", "\"query\"", "null", "{\"query\": 1}", "{\"variables\": [1]}",
                           "{\"operationName\": {}}", "{\"query\": \"{ hello }\"} trailing"}) {
    SCOPED_TRACE(body);
    Response response = Handle(*executor, body, {});
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
    // More than one character means there is some text besides the final newline, and it makes the
    // call to back() valid.
    ASSERT_GT(response.body.size(), 1u);
    EXPECT_EQ(response.body.back(), '\n');
  }
}

TEST(HandlerTest, AcceptChoosesTheAnswerType) {
  struct Case {
    const char* name;
    // nullopt stands for a request with no Accept header, as opposed to one that is present but
    // empty. Both lead to JSON.
    std::optional<std::string_view> accept;
    AnswerType expected;
  };
  constexpr AnswerType kJson = AnswerType::kJson;
  constexpr AnswerType kResponse = AnswerType::kGraphQLResponse;
  // JSON is the fallback, even when the header names neither type. Otherwise the higher weight
  // wins, with 1 as the default: a plain response type beats application/json;q=0.9 but loses when
  // it carries q=0.5 itself. At equal weight the one listed first wins. An entry with a weight of
  // 2 or x is dropped rather than read as 1.
  const Case cases[] = {
      {"no Accept", std::nullopt, kJson},
      {"empty", "", kJson},
      {"application/json", "application/json", kJson},
      {"any type", "*/*", kJson},
      {"any application type", "application/*", kJson},
      {"neither type", "text/html", kJson},
      {"the response type", "application/graphql-response+json", kResponse},
      {"in capitals, with a charset", "Application/GraphQL-Response+JSON; charset=utf-8", kResponse},
      {"the response type first", "application/graphql-response+json, application/json", kResponse},
      {"application/json first", "application/json, application/graphql-response+json", kJson},
      {"the recommended preference", "application/graphql-response+json, application/json;q=0.9", kResponse},
      {"application/json preferred", "application/graphql-response+json;q=0.5, application/json", kJson},
      {"the response type beside a wildcard", "*/*;q=0.8, application/graphql-response+json", kResponse},
      {"refused with q=0", "application/graphql-response+json;q=0", kJson},
      {"a bad weight is ignored", "application/graphql-response+json;q=2", kJson},
      {"a weight of garbage is ignored", "application/graphql-response+json;q=x, */*", kJson},
      {"spaces", "  application/graphql-response+json  ;  q=1 ,application/json;q=0.1", kResponse},
      {"commas only", ",,,", kJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnswerTypeFor(c.accept), c.expected);
  }
}

TEST(HandlerTest, OnlyJsonBodyTypesAreRequests) {
  for (std::string_view type : {"application/json", "application/json; charset=utf-8", "APPLICATION/JSON",
                                " application/json ", "application/graphql-response+json"}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(IsRequestBodyType(type));
  }
  // The whole type has to match, so a longer name such as application/jsonx or another +json type
  // is not enough. A type missing before the semicolon is refused too.
  for (std::string_view type : {"", "text/plain", "text/plain;charset=UTF-8", "application/x-www-form-urlencoded",
                                "multipart/form-data; boundary=x", "application/jsonx", "text/json",
                                "application/json-patch+json", "application", ";application/json"}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(IsRequestBodyType(type));
  }
  const Response refused = UnsupportedBody();
  EXPECT_EQ(refused.status, 415);
  EXPECT_EQ(refused.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(refused.body, "send the request as a JSON body with Content-Type: application/json\n");
}

TEST(HandlerTest, GraphQLResponseAnswersWithoutDataAre400) {
  auto executor = MakeExecutor();
  struct Case {
    const char* name;
    const char* body;
    int status;
  };
  // The status column applies only to the GraphQL response type. It is 400 where the request fails
  // before any field runs, which includes an unknown operation and a variable of the wrong type. A
  // field error still has data and stays 200.
  const Case cases[] = {
      {"a result", R"({"query": "{ hello }"})", 200},
      {"a field error keeps data", R"({"query": "{ broken hello }"})", 200},
      {"a syntax error", R"({"query": "{"})", 400},
      {"no query", R"({})", 400},
      {"a validation error", R"({"query": "{ nope }"})", 400},
      {"an unknown operation", R"({"query": "query A { hello }", "operationName": "B"})", 400},
      {"a variable that does not fit", R"({"query": "query($n: String) { hello(name: $n) }", "variables": {"n": 1}})",
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Response as_json = Handle(*executor, c.body, {});
    EXPECT_EQ(as_json.status, 200);
    EXPECT_EQ(as_json.content_type, "application/json");
    const Response answer = Handle(*executor, c.body, {}, AnswerType::kGraphQLResponse);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.content_type, "application/graphql-response+json");
    // The strings are compared exactly: choosing the other answer type may change the status and
    // content type, but not one byte of the body.
    EXPECT_EQ(answer.body, as_json.body);
  }
  // A body that is no request is refused alike for both types.
  const Response refused = Handle(*executor, "[]", {}, AnswerType::kGraphQLResponse);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.content_type, "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace graphql::http
