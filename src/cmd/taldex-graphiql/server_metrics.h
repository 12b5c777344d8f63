// The server's metrics on "/metrics", in the Prometheus text format 0.0.4
// (metrics/registry.h):
//
//   taldex_http_requests_total{route,status}            answers sent
//   taldex_http_requests_unanswered_total{route}        clients gone before their answer
//   taldex_http_request_duration_seconds{route}         histogram, header's first byte to answer's last
//   taldex_http_connections_open                        gauge
//   taldex_pool_threads{pool}, taldex_pool_busy_threads{pool}, taldex_pool_queued{pool}
//                                                       gauges of the pools "http", "http_streamed",
//                                                       "graphql", "background"
//   taldex_uploads_in_flight                            gauge: streamed requests admitted
//   taldex_upload_received_bytes_total                  body bytes read on "/upload"
//   taldex_graphql_operations_total{type,outcome}       type "query", "mutation", "subscription"
//                                                       or "none" (no operation ran); outcome
//                                                       "data" (no errors), "errors", or "refused"
//                                                       (refused by a limit of the engine)
//   taldex_mongo_commands_total{command,outcome}        outcome "ok" or "failed"
//   taldex_mongo_command_duration_seconds{command}      histogram
//   taldex_background_jobs_total{job,event}             "change" "queued"/"written"/"failed",
//                                                       "derivation" "started", "refresh" "started"
//   taldex_background_waiting{queue}                    gauge: "changes", change records waiting
//   taldex_build_info{version,compiler}                 gauge, always 1; version is the CMake
//                                                       setting TALDEX_BUILD_VERSION ("dev")
//
// A route label is a registered path; every other path counts as "/", the
// explorer page's catch-all, so a client's paths never become series. Label
// values a client could choose are bounded by metrics::kMaxSeriesPerFamily.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "http/observer.h"
#include "http/router.h"
#include "http/server.h"
#include "metrics/registry.h"
#include "mongo/monitor.h"

namespace taldex::server {

class ServerMetrics {
 public:
  // routes: the paths registered on the router, besides the catch-all.
  explicit ServerMetrics(std::vector<std::string> routes);
  // Replaces the routes; only before the server starts.
  void SetRoutes(std::vector<std::string> routes) { routes_ = std::move(routes); }
  ServerMetrics(const ServerMetrics&) = delete;
  ServerMetrics& operator=(const ServerMetrics&) = delete;

  // The route label of path.
  std::string_view RouteOf(std::string_view path) const;
  // http::Server::SetObserver.
  void Observe(const http::FinishedRequest& request);
  // mongo::SetCommandTimer.
  void ObserveCommand(const mongo::FinishedCommand& command);
  // From now on the gauges read server; it must outlive this object's use.
  void Watch(const http::Server* server) { server_.store(server); }

  std::string Expose() const { return registry_.Expose(); }
  metrics::Registry& registry() { return registry_; }

 private:
  void AddGauges();

  std::vector<std::string> routes_;
  std::atomic<const http::Server*> server_{nullptr};
  metrics::Registry registry_;
  metrics::Counter& requests_;
  metrics::Counter& unanswered_;
  metrics::Histogram& durations_;
  metrics::Counter& upload_bytes_;
  metrics::Counter& operations_;
  metrics::Counter& commands_;
  metrics::Histogram& command_durations_;
};

// GET (or HEAD): 200 with the exposition as metrics::kContentType; any other
// method: 405 "method not allowed".
void ServeMetrics(const ServerMetrics& metrics, http::Request& request, http::Response& response);

// "/metrics" (quick: it never blocks) on router.
void RegisterMetrics(http::Router& router, const ServerMetrics& metrics);

}  // namespace taldex::server
