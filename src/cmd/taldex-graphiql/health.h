// Health checks for load balancers and supervisors: "/healthz" and "/readyz".
//
//   GET /healthz  200 {"status":"ok"} whenever the process serves; it is
//                 answered on the I/O thread, so a full handler pool does not
//                 turn it away.
//   GET /readyz   200 {"status":"ready","peers":{...}} when the database
//                 answers a ping, the object store answers for the bucket and
//                 the wiki's API answers, each within kPeerCheckBound; else 503
//                 {"status":"unready","peers":{...}}. Each peer is
//                 {"ok":true} or {"ok":false,"error":"..."}, e.g.
//                 {"database":{"ok":false,"error":"no answer within 2000 ms"}}.
//   HEAD: the same status without a body. Any other method: 405
//   "method not allowed".
//
// Neither needs a login. No answer names a host, port, bucket, URL or key: the
// configured values are cut out of the peers' error texts, which are also cut
// to kMaxPeerErrorBytes. A load balancer may call them every second: a peer is
// checked at most once per kPeerCheckFreshness however many requests ask, one
// check per peer runs at a time, and a request waits at most kPeerCheckBound.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/request.h"
#include "http/response.h"
#include "http/router.h"

namespace taldex::server {

// How long a readiness request waits for a peer's answer.
inline constexpr std::chrono::milliseconds kPeerCheckBound{2000};
// How long a peer's answer serves later readiness requests.
inline constexpr std::chrono::milliseconds kPeerCheckFreshness{1000};
// Longest error text of a peer in the answer.
inline constexpr size_t kMaxPeerErrorBytes = 200;

// One peer and how to ask it; check may block, but is asked to give up after
// the bound it is given.
struct PeerCheck {
  std::string name;  // key in the answer: "database", "objectStore", "wiki"
  std::function<base::Status(std::chrono::milliseconds bound)> check;
};

struct PeerState {
  std::string name;
  bool ok = false;
  std::string error;  // empty when ok
};

struct ReadinessOptions {
  std::chrono::milliseconds bound = kPeerCheckBound;
  std::chrono::milliseconds freshness = kPeerCheckFreshness;
  // Texts cut out of error texts (hosts, bucket, URLs, keys).
  std::vector<std::string> redacted;
};

// The peers' states, checked as the header says. Thread-safe. A check that
// outlives the bound goes on in its own thread and serves the requests after
// it; the object lives as long as the checks it started.
class Readiness : public std::enable_shared_from_this<Readiness> {
 public:
  static std::shared_ptr<Readiness> New(std::vector<PeerCheck> peers, ReadinessOptions options = {});
  std::vector<PeerState> Check();

  struct Peer;

 private:
  Readiness(std::vector<PeerCheck> peers, ReadinessOptions options);
  std::vector<std::shared_ptr<Peer>> peers_;
  ReadinessOptions options_;
};

// text with every non-empty one of redacted replaced by "***", cut to
// kMaxPeerErrorBytes (never inside a UTF-8 sequence).
std::string RedactError(std::string_view text, const std::vector<std::string>& redacted);

// The answer body of "/readyz" for states, and whether they make it a 200.
std::string FormatReadiness(const std::vector<PeerState>& states);
bool AllReady(const std::vector<PeerState>& states);

void ServeHealthz(http::Request& request, http::Response& response);
void ServeReadyz(Readiness& readiness, http::Request& request, http::Response& response);

// The checks of the running server's peers: the store's database and bucket
// and the configured wiki, with the configuration's values redacted.
std::shared_ptr<Readiness> PeerReadiness();

// "/healthz" (quick) and "/readyz" (plain) on router.
void RegisterHealth(http::Router& router, std::shared_ptr<Readiness> readiness);

}  // namespace taldex::server
