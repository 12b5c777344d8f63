/*
 * Tests the readiness check and the two health handlers against peers faked as callbacks. Small
 * helpers build checks that pass, fail with a given text or block until released, and
 * Readiness::New takes a list of them. The tests then look either at the states returned by Check
 * or at the status and JSON written by ServeReadyz, and call counters show whether an earlier
 * answer was reused.
 */
#include "health.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace taldex::server {
namespace {

using namespace std::chrono_literals;

// The lambda keeps only the pointer, so a counter passed in must outlive the check. It is atomic
// so that the check may run on any thread.
PeerCheck Passing(std::string name, std::atomic<int>* calls = nullptr) {
  return {std::move(name), [calls](std::chrono::milliseconds) {
            if (calls) ++*calls;
            return base::Ok();
          }};
}

PeerCheck Failing(std::string name, std::string error) {
  return {std::move(name), [error](std::chrono::milliseconds) { return base::Status(base::Fail(error)); }};
}

// Answers only once released, as a peer that hangs does.
struct Hanging {
  std::promise<void> release;
  // Initialised from release, so it must stay declared after it.
  std::shared_future<void> released = release.get_future().share();
  PeerCheck Check(std::string name) {
    // Captures its own copy of the shared future, so the callback doesn't refer back to the
    // Hanging object while it waits.
    return {std::move(name), [wait = released](std::chrono::milliseconds) {
              wait.wait();
              return base::Ok();
            }};
  }
};

// The path stays /readyz even for ServeHealthz, since the tests call the handlers directly and no
// routing takes part.
http::Request Get(std::string method = "GET") {
  http::Request request;
  request.method = std::move(method);
  request.path = "/readyz";
  return request;
}

TEST(ReadinessTest, ReadyWhenEveryPeerAnswers) {
  auto readiness = Readiness::New({Passing("database"), Passing("objectStore"), Passing("wiki")});
  http::Request request = Get();
  http::Response response;
  ServeReadyz(*readiness, request, response);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Get("Content-Type"), "application/json");
  // Peers appear in the order given to New, and a passing peer has no error key.
  EXPECT_EQ(response.body,
            R"({"status":"ready","peers":{"database":{"ok":true},"objectStore":{"ok":true},"wiki":{"ok":true}}})");
}

TEST(ReadinessTest, OneFailingPeerMakesIt503WithoutTheConfiguredValues) {
  ReadinessOptions options;
  // One entry contains another. The expected body has a single *** for host and port together;
  // replacing the shorter entry first would leave ***:27017.
  options.redacted = {"db.internal:27017", "db.internal", "secret-key"};
  auto readiness = Readiness::New(
      {Failing("database", "No suitable servers found: connection refused calling hello on 'db.internal:27017'"),
       Passing("objectStore"), Failing("wiki", "bad key secret-key")},
      options);
  http::Request request = Get();
  http::Response response;
  ServeReadyz(*readiness, request, response);
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.body,
            R"({"status":"unready","peers":{"database":{"ok":false,"error":"No suitable servers found: )"
            R"(connection refused calling hello on '***'"},"objectStore":{"ok":true},)"
            R"("wiki":{"ok":false,"error":"bad key ***"}}})");
}

TEST(ReadinessTest, APeerThatHangsIsDownOnceTheBoundPassed) {
  Hanging hanging;
  ReadinessOptions options;
  options.bound = 100ms;
  auto readiness = Readiness::New({Passing("database"), hanging.Check("wiki")}, options);
  // Returns after the 100 ms bound although the wiki callback is still blocked, and the database
  // result is kept.
  const auto states = readiness->Check();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(states[0].ok);
  EXPECT_FALSE(states[1].ok);
  EXPECT_EQ(states[1].error, "no answer within 100 ms");
  // Lets the blocked callback return. Locals are destroyed in reverse order, so without this
  // readiness would be torn down while the callback still waits.
  hanging.release.set_value();
}

// A load balancer calling every second, or many at once, costs one check per
// peer per freshness period, and a hung peer holds at most one thread.
TEST(ReadinessTest, ConcurrentRequestsShareOneCheckPerPeer) {
  std::atomic<int> calls{0};
  ReadinessOptions options;
  // An hour keeps the answer from expiring mid-test, so the count stays 1 whether the 16 threads
  // overlap or run one after another.
  options.freshness = std::chrono::hours(1);
  auto readiness = Readiness::New({Passing("database", &calls)}, options);
  std::vector<std::thread> askers;
  for (int i = 0; i < 16; ++i) askers.emplace_back([&] { EXPECT_TRUE(readiness->Check()[0].ok); });
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST(ReadinessTest, AStaleAnswerIsAskedAgain) {
  std::atomic<int> calls{0};
  ReadinessOptions options;
  options.freshness = 0ms;
  auto readiness = Readiness::New({Passing("database", &calls)}, options);
  readiness->Check();
  std::this_thread::sleep_for(2ms);  // past the freshness of 0 ms
  readiness->Check();
  EXPECT_EQ(calls.load(), 2);
}

TEST(ReadinessTest, ErrorTextsAreCutToTheirLimit) {
  // The two-byte character starts at the last allowed byte: its first byte would fit and its
  // second would not, so both are dropped and the result is one byte under the limit.
  const std::string long_text = std::string(kMaxPeerErrorBytes - 1, 'x') + "\xC3\xA9" + "tail";
  const std::string cut = RedactError(long_text, {});
  EXPECT_EQ(cut, std::string(kMaxPeerErrorBytes - 1, 'x'));  // never half a character
  EXPECT_EQ(RedactError(std::string(kMaxPeerErrorBytes, 'y'), {}).size(), kMaxPeerErrorBytes);
}

TEST(HealthTest, HealthzAnswersOkAndOnlyReads) {
  struct Case {
    const char* name;
    const char* method;
    int status;
  };
  // HEAD expects the same body as GET from the handler itself, and both endpoints must agree on
  // the status for each method.
  const Case cases[] = {{"get", "GET", 200}, {"head", "HEAD", 200}, {"post", "POST", 405}, {"put", "PUT", 405}};
  auto readiness = Readiness::New({Passing("database")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Request request = Get(c.method);
    http::Response healthz;
    ServeHealthz(request, healthz);
    EXPECT_EQ(healthz.status, c.status);
    http::Response readyz;
    ServeReadyz(*readiness, request, readyz);
    EXPECT_EQ(readyz.status, c.status);
    EXPECT_EQ(healthz.body, c.status == 200 ? R"({"status":"ok"})" : "method not allowed\n");
  }
}

}  // namespace
}  // namespace taldex::server
