/*
 * Turns finished requests and database commands into metric series and writes them out as text.
 * Observe and ObserveCommand add to counters and histograms as events arrive, whereas the gauges
 * and job counters are callbacks that read their source when they are called. The callbacks reach
 * the HTTP server through the atomic pointer server_, which is null until Watch sets it. Routes
 * are read without a lock, so SetRoutes has to come before the server's threads start calling
 * Observe.
 */
#include "server_metrics.h"

#include <algorithm>

#include "api/endpoint.h"
#include "base/task.h"
#include "graphql/execution/worker_pool.h"
#include "model/change/change.h"
#include "model/log/derivation.h"

#ifndef TALDEX_BUILD_VERSION
// Has to expand to a string, because it becomes the version label of taldex_build_info.
#define TALDEX_BUILD_VERSION "dev"
#endif

namespace taldex::server {

namespace {

constexpr std::string_view kCatchAllRoute = "/";
// The layer refused the request before it knew its path.
constexpr std::string_view kNoRoute = "none";

// Going through a double keeps the fraction that a cast to whole seconds would lose: 250 ms gives
// 0.25, not 0.
double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

// The metric members are references to what registry_ hands out, and members are initialised in
// the order of their declaration. registry_ must therefore stay declared before them in the class.
ServerMetrics::ServerMetrics(std::vector<std::string> routes)
    : routes_(std::move(routes)),
      requests_(registry_.AddCounter("taldex_http_requests_total", "HTTP answers sent, by route and status.",
                                     {"route", "status"})),
      unanswered_(registry_.AddCounter("taldex_http_requests_unanswered_total",
                                       "Requests whose client went away before the answer.", {"route"})),
      durations_(registry_.AddHistogram("taldex_http_request_duration_seconds",
                                        "Time from a request's first byte to its answer's last.", {"route"},
                                        metrics::kLatencyBuckets)),
      upload_bytes_(registry_.AddCounter("taldex_upload_received_bytes_total", "Body bytes read on /upload.", {})),
      operations_(registry_.AddCounter("taldex_graphql_operations_total", "GraphQL requests, by type and outcome.",
                                       {"type", "outcome"})),
      commands_(registry_.AddCounter("taldex_mongo_commands_total", "Database commands, by name and outcome.",
                                     {"command", "outcome"})),
      command_durations_(registry_.AddHistogram("taldex_mongo_command_duration_seconds",
                                                "Time of database commands, by name.", {"command"},
                                                metrics::kLatencyBuckets)) {
  AddGauges();
}

// The callbacks that read the server capture this and stay in registry_, so the object must keep
// its address; the deleted copy operations see to that.
void ServerMetrics::AddGauges() {
  registry_.AddGauge("taldex_http_connections_open", "HTTP connections open.", {}, [this]() -> metrics::Samples {
    // Loaded once into a local, so the null test and the call use the same pointer even if Watch
    // runs in between.
    const http::Server* server = server_.load();
    return {{{}, server ? static_cast<double>(server->open_connections()) : 0}};
  });
  // One reading of every pool per exposition, shared by the three gauges.
  struct Load {
    std::string pool;
    size_t threads, busy, queued;
  };
  // Before Watch the two HTTP pools are left out rather than shown as 0; "graphql" and
  // "background" do not depend on the server and are present from the start.
  auto loads = [this] {
    std::vector<Load> out;
    if (const http::Server* server = server_.load()) {
      const http::PoolLoad plain = server->plain_pool();
      const http::PoolLoad streamed = server->streamed_pool();
      out.push_back({"http", plain.threads, plain.busy, plain.queued});
      out.push_back({"http_streamed", streamed.threads, streamed.busy, streamed.queued});
    }
    const auto& workers = graphql::WorkerPool::Shared();
    out.push_back({"graphql", workers->threads(), workers->busy(), workers->queued()});
    out.push_back({"background", base::BackgroundThreads(), base::BackgroundRunning(), base::BackgroundQueued()});
    return out;
  };
  // The member pointer picks which number of a Load becomes the sample: with &Load::busy, a pool
  // "http" of 16 threads with 3 busy yields 3 under the label "http". The callback takes loads by
  // copy, because the local lambda is gone once AddGauges returns.
  auto gauge = [&](const char* name, const char* help, size_t Load::*member) {
    registry_.AddGauge(name, help, {"pool"}, [loads, member] {
      metrics::Samples samples;
      for (const Load& load : loads()) samples.push_back({{load.pool}, static_cast<double>(load.*member)});
      return samples;
    });
  };
  gauge("taldex_pool_threads", "Threads of each pool.", &Load::threads);
  gauge("taldex_pool_busy_threads", "Threads of each pool running work.", &Load::busy);
  gauge("taldex_pool_queued", "Work waiting for a thread of each pool.", &Load::queued);
  registry_.AddGauge("taldex_uploads_in_flight", "Streamed requests (uploads) admitted.", {},
                     [this]() -> metrics::Samples {
                       const http::Server* server = server_.load();
                       if (!server) return {{{}, 0}};
                       const http::PoolLoad streamed = server->streamed_pool();
                       // Requests waiting for a thread count as well as running ones: 4 busy and 2
                       // queued give 6.
                       return {{{}, static_cast<double>(streamed.busy + streamed.queued)}};
                     });
  // Counters kept by the packages that run the jobs, read when written out.
  registry_.AddCounterReader("taldex_background_jobs_total", "Background jobs, by job and event.", {"job", "event"},
                             []() -> metrics::Samples {
                               // Each package is asked once, so its rows in one exposition come
                               // from a single set of counts.
                               const change::SubmissionCounts changes = change::CountSubmissions();
                               const log::DerivationCounts derived = log::CountDerivations();
                               // Samples are doubles, which hold whole numbers exactly up to 2 to
                               // the power of 53.
                               auto value = [](uint64_t count) { return static_cast<double>(count); };
                               return {{{"change", "queued"}, value(changes.queued)},
                                       {{"change", "written"}, value(changes.written)},
                                       {{"change", "failed"}, value(changes.failed)},
                                       {{"derivation", "started"}, value(derived.derivations)},
                                       {{"refresh", "started"}, value(derived.refreshes)}};
                             });
  registry_.AddGauge("taldex_background_waiting", "Background work waiting in a queue of its own.", {"queue"},
                     []() -> metrics::Samples {
                       return {{{"changes"}, static_cast<double>(change::CountSubmissions().waiting)}};
                     });
  registry_.AddGauge("taldex_build_info", "The build of the server; always 1.", {"version", "compiler"},
                     []() -> metrics::Samples { return {{{TALDEX_BUILD_VERSION, "gcc " __VERSION__}, 1}}; });
}

// Only an exact match counts: with "/graphql" registered, "/graphql/" is labelled "/". The view
// returned points into routes_ or at a constant, so it must not be kept across SetRoutes.
std::string_view ServerMetrics::RouteOf(std::string_view path) const {
  for (const std::string& route : routes_)
    if (route == path) return route;
  return kCatchAllRoute;
}

void ServerMetrics::Observe(const http::FinishedRequest& request) {
  const std::string route(request.method.empty() ? kNoRoute : RouteOf(request.path));
  // A request without an answer has no status to label, so it adds to unanswered_ alone and leaves
  // the duration histogram untouched.
  if (!request.answered) {
    unanswered_.Add({route});
  } else {
    requests_.Add({route, std::to_string(request.status)});
    durations_.Observe({route}, Seconds(request.duration));
  }
  // Outside the branch above, so the bytes of an upload whose client went away are counted too.
  if (route == "/upload") upload_bytes_.Add({}, static_cast<double>(request.request_body_bytes));
  // Requests without an outcome annotation are not counted as operations. One with an outcome but
  // no type, such as a refusal before any operation ran, is counted under the type "none".
  if (std::string_view outcome = request.Annotation(api::kOutcomeAnnotation); !outcome.empty()) {
    std::string_view type = request.Annotation(api::kOperationTypeAnnotation);
    operations_.Add({std::string(type.empty() ? "none" : type), std::string(outcome)});
  }
}

void ServerMetrics::ObserveCommand(const mongo::FinishedCommand& command) {
  const std::string name(command.name);
  commands_.Add({name, command.succeeded ? "ok" : "failed"});
  // Failed commands are timed as well, so the histogram covers both outcomes that commands_ keeps
  // apart.
  command_durations_.Observe({name}, std::chrono::duration<double>(command.duration).count());
}

void ServeMetrics(const ServerMetrics& metrics, http::Request& request, http::Response& response) {
  if (request.method != "GET" && request.method != "HEAD") return response.PlainError(405, "method not allowed");
  response.SetContentType(metrics::kContentType);
  // Each answer is a reading of the moment, so no cache may store it and serve old numbers later.
  response.headers.Set("Cache-Control", "no-store");
  response.body = metrics.Expose();
}

// The handler keeps a reference, so metrics must outlive the router and any server that takes it
// over. The answer is complete when ServeMetrics returns, hence the null continuation.
void RegisterMetrics(http::Router& router, const ServerMetrics& metrics) {
  router.HandleQuick("/metrics", [&metrics](http::Request& request, http::Response& response) -> http::Continuation {
    ServeMetrics(metrics, request, response);
    return nullptr;
  });
}

}  // namespace taldex::server
