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
#include <vector>

#include "graphql/execution/batch_loader.h"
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

// Two loaders due at once: one batch goes to the pool, the other runs on the
// executor thread. Each batch calls its hook first.
std::shared_ptr<const Executor> TwoLoaderExecutor(std::shared_ptr<WorkerPool> pool,
                                                  std::function<void()> first_hook = [] {},
                                                  std::function<void()> second_hook = [] {}) {
  using Loader = BatchLoader<int, std::string>;
  auto batch = [](std::function<void()> hook) {
    return [hook](const std::vector<int>& keys) {
      hook();
      return base::Result<std::vector<base::Result<std::string>>>(
          std::vector<base::Result<std::string>>(keys.size(), base::Result<std::string>("v")));
    };
  };
  std::shared_ptr<Loader> first = Loader::Create(batch(std::move(first_hook)));
  std::shared_ptr<Loader> second = Loader::Create(batch(std::move(second_hook)));
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query")
      .Field("a", [first](const Root&) { return first->Load(1); })
      .Field("b", [second](const Root&) { return second->Load(1); });
  return testing::MustCreate("type Query { a: String b: String }", std::move(bindings),
                             ExecutorOptions{.workers = std::move(pool)});
}

// Holds the threads given to it (or keeps them from starting) until Release().
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::atomic<bool> expired{false};
  void Wait() {
    std::unique_lock lock(mutex);
    // A guard, not a measure: what needed the held threads shows as expired.
    if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return open; })) expired = true;
  }
  void Release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// A batch that would wait for a thread of the pool runs on the executor's own
// thread: the request is answered while the pool can run nothing.
TEST(WorkerPoolTest, ABatchThatWouldWaitForAThreadRunsOnTheExecutorThread) {
  struct Case {
    const char* name;
    bool slow_start;  // the pool's second thread is held before it starts, else busy
  };
  for (const Case& c : {Case{"every thread busy", false}, Case{"a thread slow to start", true}}) {
    SCOPED_TRACE(c.name);
    auto gate = std::make_shared<Gate>();
    auto starts = std::make_shared<std::atomic<int>>(0);
    auto pool = WorkerPool::Create({.max_threads = 2, .start_thread = [gate, starts, c](std::function<void()> run) {
      bool hold = c.slow_start && (*starts)++ == 1;
      std::thread([gate, hold, run = std::move(run)] {
        if (hold) gate->Wait();
        run();
      }).detach();
      return true;
    }});
    std::atomic<int> busy{0};
    const int blockers = c.slow_start ? 1 : 2;
    for (int i = 0; i < blockers; ++i) ASSERT_TRUE(pool->Post([&busy, gate] { ++busy; gate->Wait(); --busy; }));
    while (busy.load() < blockers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto executor = TwoLoaderExecutor(pool);
    std::string answer = testing::GuardedAnswer(*executor, "{ a b }");
    bool answered_while_held = !gate->expired;
    gate->Release();
    EXPECT_EQ(answer, R"({"data":{"a":"v","b":"v"}})");
    EXPECT_TRUE(answered_while_held);
    while (busy.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    executor.reset();
  }
}

// Cancelled while one batch waits for a thread that is slow to start: that
// batch never runs, and the request ends without waiting for the thread.
TEST(WorkerPoolTest, ACancelledRequestDoesNotWaitForABatchThatNoThreadBegan) {
  auto gate = std::make_shared<Gate>();
  auto starts = std::make_shared<std::atomic<int>>(0);
  auto pool = WorkerPool::Create({.max_threads = 2, .start_thread = [gate, starts](std::function<void()> run) {
    bool hold = (*starts)++ == 1;
    std::thread([gate, hold, run = std::move(run)] {
      if (hold) gate->Wait();
      run();
    }).detach();
    return true;
  }});
  std::atomic<int> busy{0};
  ASSERT_TRUE(pool->Post([&busy, gate] { ++busy; gate->Wait(); --busy; }));
  while (busy.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto cancel = std::make_shared<base::CancelSource>();
  auto first_batches = std::make_shared<std::atomic<int>>(0);
  // The batch on the executor thread cancels; the other one waits for the held thread.
  auto executor = TwoLoaderExecutor(pool, [first_batches] { ++*first_batches; }, [cancel] { cancel->Cancel(); });
  std::string answer = testing::GuardedAnswer(*executor, "{ a b }", "{}", base::Context().WithCancel(cancel));
  bool answered_while_held = !gate->expired;
  gate->Release();
  EXPECT_EQ(answer, R"({"errors":[{"message":"context canceled"}]})");
  EXPECT_TRUE(answered_while_held);
  while (busy.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(first_batches->load(), 0);
}

// While two requests use the pool, each holds at most half of its threads:
// the second request's call starts long before the first one's calls are
// through, not behind all of them.
TEST(WorkerPoolTest, RequestsGetAFairShareOfThePool) {
  auto pool = WorkerPool::Create({.max_threads = 2});
  auto first_started = std::make_shared<std::atomic<int>>(0);
  auto first_when_second = std::make_shared<std::atomic<int>>(-1);
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query")
      .Field("slow",
             [first_started](const Root&) {
               ++*first_started;
               std::this_thread::sleep_for(std::chrono::milliseconds(30));
               return 1;
             },
             kBlocking)
      .Field("other",
             [first_started, first_when_second](const Root&) {
               *first_when_second = first_started->load();
               return 2;
             },
             kBlocking);
  auto executor = testing::MustCreate("type Query { slow: Int other: Int }", std::move(bindings),
                                      ExecutorOptions{.workers = pool});
  std::string many = "{";
  for (int i = 0; i < 10; ++i) many += " s" + std::to_string(i) + ": slow";
  many += " }";
  std::thread first([&] { testing::GuardedAnswer(*executor, many); });
  while (first_started->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(testing::GuardedAnswer(*executor, "{ other }"), R"({"data":{"other":2}})");
  first.join();
  EXPECT_GE(first_when_second->load(), 1);
  EXPECT_LE(first_when_second->load(), 4);
}

}  // namespace
}  // namespace graphql
