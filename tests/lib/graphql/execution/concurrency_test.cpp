// Blocking resolvers: at most max_in_flight per request run at once, waits on
// loader slots never deadlock the limit, cancellation ends a request, and one
// executor serves many requests at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "graphql/execution/batch_loader.h"
#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::Answer;

// Counts resolvers running at the same time.
struct Gauge {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  // Raises the peak without a lock. A failed exchange reloads seen, so the loop either stores now
  // or stops once another thread has recorded as much: with now 5 and seen 3, a rival's 6 makes
  // the exchange fail, seen becomes 6 and the loop ends.
  void Enter() {
    int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  void Leave() { --running; }
};

// State of one request. It owns the loader, and the loader's batch function writes back into the
// two counters, so it must live as long as batches can run.
struct Context {
  Gauge gauge;
  std::shared_ptr<BatchLoader<int, int>> loader;
  std::atomic<int> batches{0};
  std::atomic<int> keys{0};
};
const base::ContextKey<Context> kKey{"concurrency test"};

constexpr std::string_view kSchema = R"graphql(
type Query { items(count: Int!): [Item!]! }
type Item { waited: Int! deferred: Int! slow: Int! }
)graphql";

struct Item {
  int index;
  // Blocks its worker on a loader slot: the executor must still dispatch.
  int Waited(const base::Context& ctx) const {
    Context& state = *ctx.Value(kKey);
    state.gauge.Enter();
    // Waits between Enter and Leave, so a resolver blocked on its slot still counts as running.
    // The result is dereferenced unchecked, which relies on a batch function that does not fail.
    int value = *state.loader->Load(index).Wait();
    state.gauge.Leave();
    return value;
  }
  // Blocks briefly, then hands back a deferred value.
  Deferred<int> Later(const base::Context& ctx) const {
    Context& state = *ctx.Value(kKey);
    state.gauge.Enter();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.gauge.Leave();
    // The 1000 keeps these keys apart from the plain indexes that Waited loads, so the two fields
    // do not join each other's look-ups in a shared query. The value is 2 * (1000 + index).
    return state.loader->Load(1000 + index);
  }
  int Slow(const base::Context& ctx) const {
    Context& state = *ctx.Value(kKey);
    state.gauge.Enter();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    state.gauge.Leave();
    return index;
  }
};

std::shared_ptr<const Executor> MakeExecutor(size_t max_in_flight) {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query").Field("items", [](const Root&, const Arguments& args) {
    std::vector<Item> items;
    for (int i = 0; i < args.Required<int>("count"); ++i) items.push_back(Item{i});
    return items;
  });
  bindings.Object<Item>("Item")
      .Field("waited", &Item::Waited, kBlocking)
      .Field("deferred", &Item::Later, kBlocking)
      .Field("slow", &Item::Slow, kBlocking);
  return testing::MustCreate(kSchema, std::move(bindings), ExecutorOptions{.max_in_flight = max_in_flight});
}

base::Context MakeContext(std::shared_ptr<Context> state) {
  // The batch function holds a plain pointer because a shared_ptr would close a cycle: the state
  // owns the loader, which owns the function. The returned context keeps the state alive.
  Context* raw = state.get();
  state->loader = BatchLoader<int, int>::Create([raw](const std::vector<int>& keys) {
    ++raw->batches;
    raw->keys += static_cast<int>(keys.size());
    std::vector<base::Result<int>> out;
    for (int key : keys) out.emplace_back(key * 2);
    return base::Result<std::vector<base::Result<int>>>(std::move(out));
  });
  return base::Context().With(kKey, state);
}

// The sum of one field over all items; -1 when the answer has no such list.
int64_t Sum(const std::string& answer, const char* field) {
  boost::json::value parsed = boost::json::parse(answer);
  // The call needs somewhere to put its error code, and the temporary lives until the end of this
  // statement. A missing path, as when data is null, shows up as a null pointer.
  const boost::json::value* items = parsed.find_pointer("/data/items", *std::make_unique<boost::system::error_code>());
  if (items == nullptr || !items->is_array()) return -1;
  int64_t sum = 0;
  for (const auto& item : items->get_array()) sum += item.at(field).as_int64();
  return sum;
}

// With 200 resolvers and room for 48, the limit fills up with resolvers that all wait on the
// loader. The batch has to go out then, or none would ever leave. Each index comes back doubled,
// so the sum is 2 * 19900 = 39800, and the batch bound works out as 247 / 48 = 5.
TEST(ConcurrencyTest, BlockingResolversWaitingOnLoadersDoNotDeadlock) {
  auto executor = MakeExecutor(48);
  auto state = std::make_shared<Context>();
  std::string answer = Answer(*executor, "{ items(count: 200) { waited } }", "{}", MakeContext(state));
  EXPECT_EQ(Sum(answer, "waited"), 2 * (199 * 200 / 2)) << answer;
  EXPECT_LE(state->gauge.peak.load(), 48);
  // At most one batch per wave of 48 waiting resolvers.
  EXPECT_LE(state->batches.load(), (200 + 47) / 48);
  EXPECT_EQ(state->keys.load(), 200);  // each key asked for once
}

TEST(ConcurrencyTest, DeferredResultsOfBlockingResolversMeetInOneBatch) {
  auto executor = MakeExecutor(48);
  auto state = std::make_shared<Context>();
  std::string answer = Answer(*executor, "{ items(count: 100) { deferred } }", "{}", MakeContext(state));
  EXPECT_EQ(Sum(answer, "deferred"), 2 * (100 * 1000 + 99 * 100 / 2)) << answer;
  // No more than 48 resolvers run at once, but each returns its deferred without waiting on it.
  // The keys of all 100 therefore pile up until no resolver is left to run, and go out together.
  EXPECT_EQ(state->batches.load(), 1);
}

TEST(ConcurrencyTest, InFlightLimitIsKept) {
  // The limit of 1 is the hardest case: a waited resolver then holds the only place, so its batch
  // must be sent while it is still running.
  for (size_t limit : {1u, 4u, 48u}) {
    SCOPED_TRACE(limit);
    auto executor = MakeExecutor(limit);
    auto state = std::make_shared<Context>();
    std::string answer = Answer(*executor, "{ items(count: 60) { slow waited } }", "{}", MakeContext(state));
    EXPECT_EQ(Sum(answer, "slow"), 59 * 60 / 2);
    EXPECT_LE(state->gauge.peak.load(), static_cast<int>(limit));
  }
}

TEST(ConcurrencyTest, ManyRequestsShareOneExecutor) {
  auto executor = MakeExecutor(8);
  std::vector<std::thread> threads;
  std::atomic<int> correct{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        // Each round has its own state and so its own loader cache; only the executor is shared
        // between the threads.
        auto state = std::make_shared<Context>();
        std::string answer = Answer(*executor, "{ items(count: 20) { waited slow deferred } }", "{}", MakeContext(state));
        // The indexes 0 to 19 add up to 190, and waited returns them doubled. Eight threads with
        // five rounds each make the 40 expected below.
        if (Sum(answer, "waited") == 2 * 190 && Sum(answer, "slow") == 190) ++correct;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(correct.load(), 40);
}

// Which thread runs a resolver: inline ones always the request's own; a
// lone blocking one a worker, or with inline_lone_blocking the request's
// thread; blocking ones beside others always workers.
TEST(ConcurrencyTest, ThreadHandOffsOnlyWhereTheyBuySomething) {
  struct Threads {
    std::mutex mutex;
    std::vector<std::thread::id> seen;
    // Takes the lock because two blocking fields may note their threads at the same time.
    void Note() {
      std::lock_guard lock(mutex);
      seen.push_back(std::this_thread::get_id());
    }
  };
  struct Root {
    std::shared_ptr<Threads> threads;
  };
  struct Case {
    const char* name;
    bool inline_lone;
    const char* query;
    size_t on_caller;  // resolvers that ran on the calling thread
  };
  // The alias in the last query matters: two plain slow fields would be merged into one, which
  // would then be a lone blocking field and run on the caller.
  const Case cases[] = {
      {"inline fields", false, "{ a b c }", 3},
      {"a lone blocking field", false, "{ slow }", 0},
      {"a lone blocking field, run inline", true, "{ slow }", 1},
      {"a lone blocking field beside inline ones, run inline", true, "{ a slow b }", 3},
      {"two blocking fields", true, "{ slow again: slow }", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<Root>(Root{std::make_shared<Threads>()});
    auto note = [](const Root& r) {
      r.threads->Note();
      return 1;
    };
    Bindings bindings;
    bindings.Object<Root>("Query").Root(root).Field("a", note).Field("b", note).Field("c", note).Field("slow", note,
                                                                                                        kBlocking);
    auto executor = testing::MustCreate("type Query { a: Int b: Int c: Int slow: Int }", std::move(bindings),
                                        ExecutorOptions{.inline_lone_blocking = c.inline_lone});
    std::string answer = Answer(*executor, c.query);
    EXPECT_EQ(answer.find("errors"), std::string::npos) << answer;
    // Read without the mutex, as the request has been answered and its resolvers are done.
    // Counting the caller's id is enough, since a resolver that ran elsewhere ran on a worker.
    size_t on_caller = std::count(root->threads->seen.begin(), root->threads->seen.end(), std::this_thread::get_id());
    EXPECT_EQ(on_caller, c.on_caller);
  }
}

TEST(ConcurrencyTest, CancelledRequestEnds) {
  struct Root {
    // Held by the root for the whole test. If the promise were destroyed, its slot would be filled
    // with an error and the request would end without being cancelled.
    std::shared_ptr<Promise<int>> never = std::make_shared<Promise<int>>();
  };
  auto root = std::make_shared<Root>();
  Bindings bindings;
  bindings.Object<Root>("Query").Root(root).Field("hang", [](const Root& r) { return r.never->deferred(); });
  auto executor = testing::MustCreate("type Query { hang: Int }", std::move(bindings));
  auto cancel = std::make_shared<base::CancelSource>();
  // The pause gives the request time to reach its wait on the promise, which nobody fulfils. The
  // source is captured by value, so the thread shares ownership of it.
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel->Cancel();
  });
  Request request;
  request.query = "{ hang }";
  ExecutionResult result = executor->Execute(base::Context().WithCancel(cancel), request);
  // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
  // thread that is still joinable terminates the program.
  canceller.join();
  ASSERT_FALSE(result.errors.empty());
  EXPECT_EQ(result.errors.back().message, "context canceled");
}

}  // namespace
}  // namespace graphql
