// The "/graphql" endpoint's first step on the I/O thread: what it answers at
// once (the same answers as a handler thread gives) and what it passes on.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "api/endpoint.h"
#include "api/executor.h"
#include "api/resolver/resolver.h"
#include "api/schema/schema.h"

namespace taldex::api {
namespace {

// Sends hand-made requests to the GraphQL quick handler and looks at the continuation it returns:
// an empty one means the response is finished, a set one must be called with the same request and
// response to finish it. The expected answer mostly comes from Served, which runs ServeGraphQL on
// an equal request, so the quick path is held to the full one. The tests share one executor, made
// on first use. No continuation that would read records is called, so no database is set up.
std::shared_ptr<const graphql::Executor> Executor() {
  static const std::shared_ptr<const graphql::Executor> executor = [] {
    auto made = NewExecutor(schema::String(), resolver::Resolver());
    EXPECT_TRUE(made) << made.error().message();
    return made ? *made : nullptr;
  }();
  return executor;
}

http::Request RequestOf(std::string body, std::string cookie = "") {
  http::Request request;
  request.method = "POST";
  request.path = "/graphql";
  request.headers.Add("Content-Type", "application/json");
  request.body = std::move(body);
  // Without a value no cookie is added at all. That matters for the quick path: a 64 character
  // value is enough to have a plain __typename query passed on.
  if (!cookie.empty()) request.cookies.emplace_back("orvane_session", std::move(cookie));
  return request;
}

// The answer of the whole request on a handler thread, as before any triage.
http::Response Served(const std::string& body) {
  // A fresh request of its own, so nothing a handler did to the test's request can show in the
  // expected answer.
  http::Request request = RequestOf(body);
  http::Response response;
  ServeGraphQL(*Executor(), request, response);
  return response;
}

TEST(GraphQLEndpointTest, AnswersWhatCannotBlockAtOnceAsAHandlerThreadWould) {
  const http::QuickHandler quick = GraphQLHandler(Executor());
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  // An error in the query still gives 200 here; only a body that is not a JSON object with a
  // string query gives 400. The test on Accept shows the other rule for query errors.
  const Case cases[] = {
      {"typename", R"({"query": "{ __typename }"})", 200},
      {"introspection", R"({"query": "{ __schema { queryType { name } } __type(name: \"Channel\") { name } }"})", 200},
      {"a validation error", R"({"query": "{ channels { nothing } }"})", 200},
      {"a syntax error", R"({"query": "{ channels "})", 200},
      {"an unknown operation", R"({"query": "query A { __typename }", "operationName": "B"})", 200},
      {"no JSON", "{", 400},
      {"no object", "[1]", 400},
      {"a query that is no string", R"({"query": 1})", 400},
  };
  for (const Case& c : cases) {
    http::Request request = RequestOf(c.body);
    http::Response response;
    http::Continuation rest = quick(request, response);
    EXPECT_FALSE(rest) << c.name;
    const http::Response expected = Served(c.body);
    // The fixed status is checked as well, since comparing the two paths alone would pass if both
    // were wrong in the same way.
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.status, expected.status) << c.name;
    EXPECT_EQ(response.body, expected.body) << c.name;
    EXPECT_EQ(response.headers.fields(), expected.headers.fields()) << c.name;
  }
}

TEST(GraphQLEndpointTest, PassesOnWhatMayBlockAndWhatIsLarge) {
  const http::QuickHandler quick = GraphQLHandler(Executor());
  struct Case {
    const char* name;
    http::Request request;
  };
  // The spaces alone are as long as the bound, so the body is over it whatever the constant's
  // value. They stand inside the query, where GraphQL ignores white space, so the answer stays
  // that of { __typename }.
  std::string padded = R"({"query": "{ __typename )" + std::string(kMaxQuickBodyBytes, ' ') + R"(}"})";
  Case cases[] = {
      {"a database read", RequestOf(R"({"query": "{ channels { name } }"})")},
      {"beside introspection", RequestOf(R"({"query": "{ __typename channels { name } }"})")},
      // Variables are coerced where the operation runs.
      {"a read with a variable of the wrong type",
       RequestOf(R"({"query": "query ($n: String!) { channel(name: $n) { name } }", "variables": {"n": 1}})")},
      {"a session cookie", RequestOf(R"({"query": "{ __typename }"})", std::string(64, 'a'))},
      {"a body above the bound", RequestOf(padded)},
  };
  for (Case& c : cases) {
    http::Response response;
    http::Continuation rest = quick(c.request, response);
    EXPECT_TRUE(rest) << c.name;
    // Passing a request on must leave the body unwritten, as the continuation writes the answer
    // into the same response. The continuation is dropped here, since the channel reads would need
    // a database.
    EXPECT_TRUE(response.body.empty()) << c.name;
  }
  // What is passed on gets the same answer on the handler thread.
  http::Request large = RequestOf(padded);
  http::Response response;
  http::Continuation rest = quick(large, response);
  ASSERT_TRUE(rest);
  rest(large, response);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"data":{"__typename":"Query"}})");
  EXPECT_EQ(response.body, Served(padded).body);
}

// The notes for the access log and the metrics, on either thread; none of
// them reaches the client.
TEST(GraphQLEndpointTest, AnnotatesTheOperationAndHowItEnded) {
  struct Case {
    const char* name;
    std::string body;
    std::string operation;
    std::string type;
    std::string outcome;
  };
  std::string many_tokens = R"({"query": "{ )";
  // With the two braces this makes 20003 tokens. The case expects a refusal with neither a name
  // nor a type of operation.
  for (int i = 0; i < 20001; ++i) many_tokens += "__typename ";
  many_tokens += R"(}"})";
  const Case cases[] = {
      {"a named query", R"({"query": "query Q { __typename }"})", "Q", "query", "data"},
      {"anonymous", R"({"query": "{ __typename }"})", "", "query", "data"},
      {"picked by name", R"({"query": "query A { __typename } query B { __typename }", "operationName": "A"})", "A",
       "query", "data"},
      {"an unknown operation, as sent", R"({"query": "query A { __typename }", "operationName": "B"})", "B", "",
       "errors"},
      {"a syntax error", R"({"query": "{ channels "})", "", "", "errors"},
      {"a validation error", R"({"query": "query V { channels { nothing } }"})", "V", "query", "errors"},
      {"refused by the token limit", many_tokens, "", "", "refused"},
  };
  const http::QuickHandler quick = GraphQLHandler(Executor());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Request request = RequestOf(c.body);
    http::Response response;
    if (http::Continuation rest = quick(request, response)) rest(request, response);
    const http::Response served = Served(c.body);
    // The cast gives both pointers the same const type, which the braced list needs for its
    // element type to be deduced.
    for (const http::Response* answer : {static_cast<const http::Response*>(&response), &served}) {
      EXPECT_EQ(answer->Annotation(kOperationNameAnnotation), c.operation);
      EXPECT_EQ(answer->Annotation(kOperationTypeAnnotation), c.type);
      EXPECT_EQ(answer->Annotation(kOutcomeAnnotation), c.outcome);
      EXPECT_EQ(answer->Annotation("user"), "");
    }
  }
  // A body that is no request ran nothing.
  EXPECT_TRUE(Served("{").annotations.empty());
}

TEST(GraphQLEndpointTest, APostOfAnotherTypeIsRefusedBeforeAnythingIsRead) {
  const http::QuickHandler quick = GraphQLHandler(Executor());
  struct Case {
    const char* name;
    std::optional<std::string> content_type;
    std::string cookie;
  };
  const Case cases[] = {
      {"no Content-Type", std::nullopt, ""},
      {"text/plain", "text/plain;charset=UTF-8", ""},
      {"a form, with a cookie", "application/x-www-form-urlencoded", "0123"},
      {"a multipart form", "multipart/form-data; boundary=x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Request request = RequestOf(R"({"query": "mutation { logout { user { id } } }"})", c.cookie);
    // RequestOf has set the JSON type; it is removed first so that the case's own type is the only
    // one, or none is left.
    request.headers.Remove("Content-Type");
    if (c.content_type) request.headers.Add("Content-Type", *c.content_type);
    http::Response response;
    // There is no continuation even for the case with a cookie: the refusal is the whole answer,
    // although the body holds a valid JSON request.
    EXPECT_FALSE(quick(request, response));
    EXPECT_EQ(response.status, 415);
    EXPECT_EQ(response.body, "send the request as a JSON body with Content-Type: application/json\n");
    EXPECT_FALSE(response.headers.Has("Set-Cookie"));
  }
  // Other methods are not what a page of another site sends without asking.
  http::Request put = RequestOf(R"({"query": "{ __typename }"})");
  put.method = "PUT";
  put.headers.Remove("Content-Type");
  http::Response response;
  EXPECT_FALSE(quick(put, response));
  EXPECT_EQ(response.status, 200);
}

TEST(GraphQLEndpointTest, AcceptChoosesTheAnswerOnEitherThread) {
  const http::QuickHandler quick = GraphQLHandler(Executor());
  struct Case {
    const char* name;
    std::string body;
    bool quick;
    int status;
  };
  // With this Accept value a query that fails before it runs gives 400, where the first test gets
  // 200 for the same kind of error without the header.
  const Case cases[] = {
      {"a result", R"({"query": "{ __typename }"})", true, 200},
      {"a validation error", R"({"query": "{ nothing }"})", true, 400},
      {"a large syntax error", R"({"query": "{ )" + std::string(kMaxQuickBodyBytes, ' ') + R"("})", false, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Request request = RequestOf(c.body);
    request.headers.Add("Accept", "application/graphql-response+json");
    http::Response response;
    http::Continuation rest = quick(request, response);
    // The large case is an unclosed selection followed by padding: its size sends it to the
    // continuation, and the status and type must come out there as they do on the quick path.
    EXPECT_EQ(!rest, c.quick);
    if (rest) rest(request, response);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.headers.Get("Content-Type"), "application/graphql-response+json");
  }
}

}  // namespace
}  // namespace taldex::api
