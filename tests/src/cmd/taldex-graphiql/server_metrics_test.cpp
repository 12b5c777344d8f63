/*
 * Feeds hand-made events to ServerMetrics and checks the text that Expose renders from them. Each
 * test builds its own metrics object, so counts start from nothing and the expected totals follow
 * from the calls in that test alone. HTTP requests and database commands are observed first, and
 * Expose is called once afterwards to read the accumulated series. The last test goes through
 * ServeMetrics instead, which puts the same kind of text into an HTTP response.
 */
#include "server_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "api/endpoint.h"
#include "base/task.h"

namespace taldex::server {
namespace {

using namespace std::chrono_literals;

// Matches a whole line: the line feeds on both sides keep a sample ending in "2" from matching one
// ending in "20". A line at the very start of the text is not found, since no line feed precedes
// it.
bool Has(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; }

// The fixed 3 ms matters to the histogram checks: it lies below the 0.005 s bucket bound.
http::FinishedRequest Finished(std::string_view method, std::string_view path, int status) {
  return {.method = method, .path = path, .status = status, .body_bytes = 10, .duration = 3ms};
}

TEST(ServerMetricsTest, CountsRequestsByRouteAndStatus) {
  ServerMetrics metrics({"/graphql", "/upload"});
  metrics.Observe(Finished("POST", "/graphql", 200));
  metrics.Observe(Finished("POST", "/graphql", 200));
  metrics.Observe(Finished("GET", "/", 200));
  // A request with neither method nor path is counted under the route "none", not under the
  // catch-all "/".
  metrics.Observe(Finished("", "", 431));
  auto gone = Finished("POST", "/upload", 200);
  // An unanswered request goes to a counter of its own, and its 5000 body bytes still count as
  // received.
  gone.answered = false;
  gone.request_body_bytes = 5000;
  metrics.Observe(gone);
  const std::string text = metrics.Expose();
  EXPECT_TRUE(Has(text, R"(taldex_http_requests_total{route="/graphql",status="200"} 2)"));
  EXPECT_TRUE(Has(text, R"(taldex_http_requests_total{route="/",status="200"} 1)"));
  EXPECT_TRUE(Has(text, R"(taldex_http_requests_total{route="none",status="431"} 1)"));
  EXPECT_TRUE(Has(text, R"(taldex_http_requests_unanswered_total{route="/upload"} 1)"));
  EXPECT_TRUE(Has(text, R"(taldex_upload_received_bytes_total 5000)"));
  EXPECT_TRUE(Has(text, R"(taldex_http_request_duration_seconds_bucket{route="/graphql",le="0.005"} 2)"));
  EXPECT_TRUE(Has(text, R"(taldex_http_request_duration_seconds_count{route="/graphql"} 2)"));
}

// Paths a client makes up count under the catch-all route, never as series
// of their own.
TEST(ServerMetricsTest, UnknownPathsCountAsTheCatchAll) {
  ServerMetrics metrics({"/graphql"});
  // The temporary path string lives until the end of the full expression, so the view into it
  // stays valid throughout Observe.
  for (int i = 0; i < 5000; ++i) metrics.Observe(Finished("GET", "/x" + std::to_string(i), 200));
  const std::string text = metrics.Expose();
  EXPECT_TRUE(Has(text, R"(taldex_http_requests_total{route="/",status="200"} 5000)"));
  EXPECT_EQ(text.find("/x1"), std::string::npos);
  // Routes match exactly: a trailing slash already makes it an unknown path.
  EXPECT_EQ(metrics.RouteOf("/graphql/"), "/");
}

TEST(ServerMetricsTest, CountsGraphQLOperationsByTypeAndOutcome) {
  ServerMetrics metrics({"/graphql"});
  struct Case {
    http::Response::Annotations annotations;
  };
  const Case cases[] = {
      {{{api::kOperationTypeAnnotation, "query"}, {api::kOutcomeAnnotation, "data"}}},
      {{{api::kOperationTypeAnnotation, "query"}, {api::kOutcomeAnnotation, "data"}}},
      {{{api::kOperationTypeAnnotation, "mutation"}, {api::kOutcomeAnnotation, "errors"}}},
      {{{api::kOutcomeAnnotation, "refused"}}},
      {{}},  // not a GraphQL request (a 400 for a body that is none, say)
  };
  for (const Case& c : cases) {
    auto request = Finished("POST", "/graphql", 200);
    // Only a pointer is handed over; it stays valid because cases outlives the loop.
    request.annotations = &c.annotations;
    metrics.Observe(request);
  }
  const std::string text = metrics.Expose();
  EXPECT_TRUE(Has(text, R"(taldex_graphql_operations_total{type="query",outcome="data"} 2)"));
  EXPECT_TRUE(Has(text, R"(taldex_graphql_operations_total{type="mutation",outcome="errors"} 1)"));
  // An outcome without an operation type is still counted, with "none" as its type.
  EXPECT_TRUE(Has(text, R"(taldex_graphql_operations_total{type="none",outcome="refused"} 1)"));
}

TEST(ServerMetricsTest, CountsDatabaseCommandsWithTheirTime) {
  ServerMetrics metrics({});
  metrics.ObserveCommand({.name = "find", .duration = 2000us, .succeeded = true});
  metrics.ObserveCommand({.name = "find", .duration = 30ms, .succeeded = false});
  const std::string text = metrics.Expose();
  EXPECT_TRUE(Has(text, R"(taldex_mongo_commands_total{command="find",outcome="ok"} 1)"));
  EXPECT_TRUE(Has(text, R"(taldex_mongo_commands_total{command="find",outcome="failed"} 1)"));
  // Only the 2000 us call (0.002 s) fits under 0.0025 s; the 30 ms one does not.
  EXPECT_TRUE(Has(text, R"(taldex_mongo_command_duration_seconds_bucket{command="find",le="0.0025"} 1)"));
  // The time carries no outcome label, so the failed call adds to it too: 0.002 + 0.030 = 0.032.
  EXPECT_TRUE(Has(text, R"(taldex_mongo_command_duration_seconds_sum{command="find"} 0.032)"));
}

TEST(ServerMetricsTest, ServesTheTextToReadersOnly) {
  ServerMetrics metrics({});
  http::Request request;
  request.method = "GET";
  http::Response response;
  ServeMetrics(metrics, request, response);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_TRUE(Has(response.body, R"(taldex_pool_threads{pool="background"} )" +
                                     std::to_string(base::BackgroundThreads())));
  request.method = "POST";
  // A fresh response, so that nothing set by the GET can show up in the refusal.
  http::Response refused;
  ServeMetrics(metrics, request, refused);
  EXPECT_EQ(refused.status, 405);
}

}  // namespace
}  // namespace taldex::server
