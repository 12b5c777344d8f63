// The worker pool: bounded for the whole process, so concurrent requests
// share its threads (and queue for them) instead of each adding its own; a
// thread that cannot be started costs nothing but concurrency.
#include "graphql/execution/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::WithinGuard;

// Counts work running at the same time.
struct Gauge {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> done{0};
  void Enter() {
    int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  void Leave() {
    --running;
    ++done;
  }
};

// Starts real threads, but refuses every start after the first `allowed`.
WorkerPool::ThreadStarter RefusingAfter(int allowed, std::shared_ptr<std::atomic<int>> attempts) {
  return [allowed, attempts](std::function<void()> run) {
    if ((*attempts)++ >= allowed) return false;
    std::thread(std::move(run)).detach();
    return true;
  };
}

TEST(WorkerPoolTest, ThreadsStayWithinTheBound) {
  auto pool = WorkerPool::Create({.max_threads = 3});
  Gauge gauge;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool->Post([&] {
      gauge.Enter();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      gauge.Leave();
    }));
  }
  WithinGuard([&] {
    while (gauge.done.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  });
  EXPECT_LE(gauge.peak.load(), 3);
  EXPECT_LE(pool->threads(), 3u);
}

TEST(WorkerPoolTest, AFailedThreadStartLeavesTheCountRight) {
  struct Case {
    const char* name;
    int allowed;           // thread starts that succeed
    bool accepted;         // whether Post takes work at all
    size_t threads;        // threads the pool counts afterwards
    bool saturated;        // whether work posted afterwards would wait
  };
  const Case cases[] = {
      {"no thread can start", 0, false, 0, true},
      {"only the first thread starts", 1, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto attempts = std::make_shared<std::atomic<int>>(0);
    auto pool = WorkerPool::Create({.max_threads = 4, .start_thread = RefusingAfter(c.allowed, attempts)});
    Gauge gauge;
    int accepted = 0;
    for (int i = 0; i < 8; ++i) {
      accepted += pool->Post([&] {
        gauge.Enter();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gauge.Leave();
      });
    }
    EXPECT_EQ(accepted, c.accepted ? 8 : 0);
    WithinGuard([&] {
      while (gauge.done.load() < accepted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
    EXPECT_EQ(pool->threads(), c.threads);
    EXPECT_EQ(pool->Saturated(), c.saturated);
    // The destructor waits only for threads that exist.
    WithinGuard([&] {
      pool.reset();
      return 0;
    });
  }
}

constexpr std::string_view kSchema = "type Query { a: Int b: Int c: Int }";

std::shared_ptr<const Executor> MakeExecutor(Gauge* gauge, std::chrono::milliseconds sleep) {
  struct Root {};
  auto field = [gauge, sleep](const Root&) {
    if (gauge != nullptr) gauge->Enter();
    std::this_thread::sleep_for(sleep);
    if (gauge != nullptr) gauge->Leave();
    return 1;
  };
  Bindings bindings;
  bindings.Object<Root>("Query").Field("a", field, kBlocking).Field("b", field, kBlocking).Field("c", field, kBlocking);
  return testing::MustCreate(kSchema, std::move(bindings));
}

// Many requests at once, each with many blocking fields: together they never
// hold more threads than the process-wide pool has.
TEST(WorkerPoolTest, ConcurrentRequestsShareTheProcessWidePool) {
  Gauge gauge;
  auto executor = MakeExecutor(&gauge, std::chrono::milliseconds(5));
  std::string query = "{";
  for (int i = 0; i < 48; ++i) query += " f" + std::to_string(i) + ": a";
  query += " }";
  std::atomic<int> correct{0};
  std::vector<std::thread> requests;
  for (int r = 0; r < 8; ++r) {
    requests.emplace_back([&] {
      boost::json::value answer = boost::json::parse(testing::GuardedAnswer(*executor, query));
      if (answer.at("data").as_object().size() == 48) ++correct;
    });
  }
  for (std::thread& request : requests) request.join();
  EXPECT_EQ(correct.load(), 8);
  EXPECT_LE(static_cast<size_t>(gauge.peak.load()), WorkerPool::Shared()->max_threads());
  EXPECT_GT(gauge.peak.load(), 1);
}

// Leaves the process no room for another thread's stack.
void LimitAddressSpace() {
  pthread_attr_t attributes;
  size_t stack = 8 << 20;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + std::max<size_t>(stack / 2, 1 << 20);
  rlimit bound{limit, limit};
  setrlimit(RLIMIT_AS, &bound);
}

// No thread can be started at all: the request still gets its answer, its
// blocking fields run on the request's own thread.
TEST(WorkerPoolDeathTest, RequestsAreAnsweredWhenNoThreadCanStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto executor = MakeExecutor(nullptr, std::chrono::milliseconds(0));
        LimitAddressSpace();
        std::string answer = testing::Answer(*executor, "{ a b c }");
        std::_Exit(answer == R"({"data":{"a":1,"b":1,"c":1}})" ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace graphql
