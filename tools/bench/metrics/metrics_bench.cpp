// The work the server adds to every request for its metrics and access log,
// and the cost of one scrape of /metrics:
//   BM_ObserveRequest:  counting one finished GraphQL request (answer, latency,
//                       operation), on 1 to 8 threads at once, as the I/O
//                       threads do;
//   BM_ObserveCommand:  counting one database command;
//   BM_AccessLine:      formatting one access-log line (writing it is the
//                       process log's);
//   BM_Expose:          writing the whole exposition after traffic on every
//                       route with a spread of statuses and commands.
#include <benchmark/benchmark.h>

#include <string>

#include "access_log.h"
#include "api/endpoint.h"
#include "server_metrics.h"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kRoutes = {"/graphql", "/upload", "/healthz", "/readyz", "/metrics"};

const http::Response::Annotations kGraphQL = {{taldex::api::kOperationNameAnnotation, "ListChannels"},
                                              {taldex::api::kOperationTypeAnnotation, "query"},
                                              {taldex::api::kOutcomeAnnotation, "data"},
                                              {http::kUserAnnotation, "Alice"}};

http::FinishedRequest GraphQLRequest() {
  return {.method = "POST", .path = "/graphql", .status = 200, .body_bytes = 1234, .request_body_bytes = 80,
          .duration = 1200us, .answered = true, .annotations = &kGraphQL};
}

taldex::server::ServerMetrics& Shared() {
  static auto* metrics = new taldex::server::ServerMetrics(kRoutes);
  return *metrics;
}

void BM_ObserveRequest(benchmark::State& state) {
  const http::FinishedRequest request = GraphQLRequest();
  for (auto _ : state) Shared().Observe(request);
}
BENCHMARK(BM_ObserveRequest)->ThreadRange(1, 8)->UseRealTime();

void BM_ObserveCommand(benchmark::State& state) {
  taldex::server::ServerMetrics metrics(kRoutes);
  for (auto _ : state) metrics.ObserveCommand({.name = "find", .duration = 800us, .succeeded = true});
}
BENCHMARK(BM_ObserveCommand);

void BM_AccessLine(benchmark::State& state) {
  const http::FinishedRequest request = GraphQLRequest();
  for (auto _ : state) benchmark::DoNotOptimize(taldex::server::FormatAccessLine(request));
}
BENCHMARK(BM_AccessLine);

void BM_Expose(benchmark::State& state) {
  taldex::server::ServerMetrics metrics(kRoutes);
  const char* commands[] = {"find", "insert", "update", "delete", "findAndModify", "aggregate", "getMore",
                            "distinct", "createIndexes", "ping"};
  for (const std::string& route : kRoutes)
    for (int status : {200, 400, 401, 404, 405, 413, 500, 503}) {
      http::FinishedRequest request = GraphQLRequest();
      request.path = route;
      request.status = status;
      metrics.Observe(request);
    }
  for (const char* command : commands) metrics.ObserveCommand({.name = command, .duration = 800us, .succeeded = true});
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = metrics.Expose();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Expose);

}  // namespace

BENCHMARK_MAIN();
