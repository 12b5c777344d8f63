/*
 * Answers two HTTP probes. /healthz replies with a fixed body and asks no peer, while /readyz goes
 * through Readiness::Check and answers 503 if a peer is not ok. Each check runs on a detached
 * thread and leaves its result in a Peer, shared under that peer's mutex with the requests waiting
 * for it, and the result is reused while fresh. Errors reported by checks pass through RedactError
 * before FormatReadiness puts them in the body. PeerReadiness builds the checks and the strings to
 * hide from the global configuration.
 */
#include "health.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/url/parse.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "config/config.h"
#include "store/space/space.h"
#include "store/store.h"
#include "wikilogin/wikilogin.h"

namespace taldex::server {

using Clock = std::chrono::steady_clock;

// One check and its latest result. The mutex guards the fields from running to error; check is set
// before the peer is shared and only read afterwards. Peers are held by shared_ptr because a
// detached check may still be running when the Readiness is gone.
struct Readiness::Peer {
  PeerCheck check;
  std::mutex mutex;
  std::condition_variable done;
  bool running = false;
  bool has_result = false;
  Clock::time_point checked_at;
  std::string error;  // of the last check; empty when it passed

  // Call with mutex held. The limit is inclusive: with a freshness of 1000 ms, a result 1000 ms
  // old still counts. A result that arrived after now was taken gives a negative age and is fresh
  // too.
  bool Fresh(Clock::time_point now, std::chrono::milliseconds freshness) const {
    return has_result && now - checked_at <= freshness;
  }
};

namespace {

using Peer = Readiness::Peer;

// Runs one check of peer in a thread of its own, unless one runs already.
// Called with peer->mutex held, which the thread needs to report, so marking
// the check as running after the thread started races with nothing; a thread
// the system refuses leaves no check marked as running.
void StartCheck(const std::shared_ptr<Peer>& peer, std::chrono::milliseconds bound) {
  if (peer->running) return;
  std::thread([peer, bound] {
    base::Status status = base::Fail("check failed");
    try {
      status = peer->check.check(bound);
    } catch (const std::exception& failure) {
      // An exception leaving a thread's function would terminate the process, so it is recorded as
      // a failed check instead.
      status = base::Fail(failure.what());
    }
    std::lock_guard lock(peer->mutex);
    peer->running = false;
    peer->has_result = true;
    // Age counts from the end of the check, so a slow check does not deliver a result that is
    // already stale.
    peer->checked_at = Clock::now();
    peer->error = status ? "" : status.error().message();
    peer->done.notify_all();
  }).detach();
  peer->running = true;
}

}  // namespace

std::shared_ptr<Readiness> Readiness::New(std::vector<PeerCheck> peers, ReadinessOptions options) {
  return std::shared_ptr<Readiness>(new Readiness(std::move(peers), std::move(options)));
}

Readiness::Readiness(std::vector<PeerCheck> peers, ReadinessOptions options) : options_(std::move(options)) {
  for (auto& check : peers) {
    auto peer = std::make_shared<Peer>();
    peer->check = std::move(check);
    peers_.push_back(std::move(peer));
  }
}

std::vector<PeerState> Readiness::Check() {
  const auto asked = Clock::now();
  // One deadline serves all peers: with a bound of 1000 ms, three hanging peers cost the caller
  // about 1000 ms together, not 3000.
  const auto deadline = asked + options_.bound;
  // Every stale peer is asked first, so the checks run side by side.
  for (const auto& peer : peers_) {
    std::lock_guard lock(peer->mutex);
    if (!peer->Fresh(asked, options_.freshness)) StartCheck(peer, options_.bound);
  }
  std::vector<PeerState> states;
  for (const auto& peer : peers_) {
    std::unique_lock lock(peer->mutex);
    // Waiting releases the mutex, which the check's thread needs to report. The predicate is
    // tested first, so a peer with a fresh result costs no wait.
    peer->done.wait_until(lock, deadline,
                          [&] { return !peer->running || peer->Fresh(Clock::now(), options_.freshness); });
    PeerState state{.name = peer->check.name, .ok = false, .error = {}};
    // The second condition accepts a check that has finished but is already past its freshness, as
    // happens with a very short freshness; without it, that answer would be reported as a timeout.
    if (peer->Fresh(Clock::now(), options_.freshness) || (!peer->running && peer->has_result)) {
      state.ok = peer->error.empty();
      state.error = RedactError(peer->error, options_.redacted);
    } else {
      // The check is not stopped. It stays marked as running, so later calls wait for it rather
      // than start another, and its late result can serve them.
      state.error = "no answer within " + std::to_string(options_.bound.count()) + " ms";
    }
    states.push_back(std::move(state));
  }
  return states;
}

std::string RedactError(std::string_view text, const std::vector<std::string>& redacted) {
  std::string out(text);
  for (const std::string& secret : redacted) {
    if (secret.size() < 3) continue;  // too short to find without cutting other words
    // The search resumes behind the three stars just written, so a replacement is never searched
    // again. As secrets have at least three characters, the text cannot grow. With "db.internal"
    // and "27017" to hide, "connect to db.internal port 27017" becomes "connect to *** port ***".
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
      out.replace(at, secret.size(), "***");
  }
  if (out.size() <= kMaxPeerErrorBytes) return out;
  // Cutting comes after redacting, since a secret split by the cut would no longer match and its
  // beginning would stay. If the limit falls on the second byte of a two-byte UTF-8 character, the
  // cut moves back one byte and drops the character whole.
  size_t cut = kMaxPeerErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  out.resize(cut);
  return out;
}

// True for an empty list, so a Readiness without peers is ready.
bool AllReady(const std::vector<PeerState>& states) {
  for (const auto& state : states)
    if (!state.ok) return false;
  return true;
}

std::string FormatReadiness(const std::vector<PeerState>& states) {
  boost::json::object peers;
  for (const auto& state : states) {
    boost::json::object peer{{"ok", state.ok}};
    if (!state.ok) peer["error"] = state.error;
    // Names are the keys, so they must differ: a second peer of the same name would replace the
    // first in the body.
    peers[state.name] = std::move(peer);
  }
  boost::json::object body{{"status", AllReady(states) ? "ready" : "unready"}, {"peers", std::move(peers)}};
  return boost::json::serialize(body);
}

namespace {

bool Readable(const http::Request& request) { return request.method == "GET" || request.method == "HEAD"; }

// The "host:port" of url, or empty.
std::string UrlAuthority(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  return parsed ? std::string(parsed->encoded_host_and_port()) : std::string();
}

}  // namespace

void ServeHealthz(http::Request& request, http::Response& response) {
  if (!Readable(request)) return response.PlainError(405, "method not allowed");
  response.SetContentType("application/json");
  response.headers.Set("Cache-Control", "no-store");
  response.body = R"({"status":"ok"})";
}

void ServeReadyz(Readiness& readiness, http::Request& request, http::Response& response) {
  if (!Readable(request)) return response.PlainError(405, "method not allowed");
  const std::vector<PeerState> states = readiness.Check();
  response.status = AllReady(states) ? 200 : 503;
  response.SetContentType("application/json");
  response.headers.Set("Cache-Control", "no-store");
  response.body = FormatReadiness(states);
}

std::shared_ptr<Readiness> PeerReadiness() {
  const config::Config config = config::Global();
  ReadinessOptions options;
  const auto& db = config.Database;
  const auto& space = config.Space;
  // Whole values first, then their parts: transports name a host and its
  // port apart ("Failed to connect to db.internal port 27017").
  options.redacted = {db.Host + ":" + std::to_string(db.Port), space.Bucket + "." + space.Host, config.Wiki.URL,
                      db.Host,  std::to_string(db.Port), db.Username, db.Password, space.Host, space.Bucket,
                      space.AccessKey, space.SecretKey, space.Root};
  // "localhost:9000" adds "localhost" and "9000"; an address without a colon is added whole. A
  // wiki URL that does not parse yields an empty string, which RedactError skips.
  for (const std::string& address : {space.Host, UrlAuthority(config.Wiki.URL)}) {
    const size_t colon = address.rfind(':');
    options.redacted.push_back(address.substr(0, colon));
    if (colon != std::string::npos) options.redacted.push_back(address.substr(colon + 1));
  }
  // Copied into the check below, which runs long after this function has returned.
  std::string wiki_url = config.Wiki.URL;
  std::vector<PeerCheck> peers;
  peers.push_back({"database", [](std::chrono::milliseconds) { return store::PingDB(); }});
  peers.push_back({"objectStore", [](std::chrono::milliseconds) { return store::CheckBucket(base::Context()); }});
  peers.push_back({"wiki", [wiki_url](std::chrono::milliseconds bound) {
                     return wikilogin::Reachable(wiki_url, wikilogin::Limits{.connect = bound, .call = bound});
                   }});
  return Readiness::New(std::move(peers), std::move(options));
}

void RegisterHealth(http::Router& router, std::shared_ptr<Readiness> readiness) {
  router.HandleQuick("/healthz", [](http::Request& request, http::Response& response) -> http::Continuation {
    ServeHealthz(request, response);
    return nullptr;
  });
  // Unlike the handler above, this one can block for as long as the readiness bound. The lambda
  // shares ownership of the Readiness, keeping it alive as long as the route.
  router.Handle("/readyz", [readiness = std::move(readiness)](http::Request& request, http::Response& response) {
    ServeReadyz(*readiness, request, response);
  });
}

}  // namespace taldex::server
