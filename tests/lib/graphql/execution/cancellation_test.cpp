// Cancellation (the client went away): the request ends with "context
// canceled", every pending slot and waiting resolver of it is failed, batch
// functions see the cancelled context, and nothing of the request still runs
// once Execute has returned, wherever the cancellation falls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "graphql/execution/batch_loader.h"
#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::WithinGuard;

// What the request's code did, and the point at which the test cancels.
struct State {
  std::shared_ptr<base::CancelSource> cancel = std::make_shared<base::CancelSource>();
  std::atomic<int> events{0};
  int cancel_at = -1;
  std::atomic<int> running{0};  // resolvers and batch functions inside their code
  std::atomic<int> waiting{0};
  std::atomic<int> batches{0};
  std::atomic<bool> batch_saw_cancel{false};
  std::shared_ptr<BatchLoader<int, int>> loader;
  std::mutex mutex;
  std::vector<Deferred<int>> loaded;  // slots the resolvers asked for
  std::shared_ptr<Promise<int>> never = std::make_shared<Promise<int>>();

  // One point at which the test may cancel.
  void Event() {
    if (events++ == cancel_at) cancel->Cancel();
  }
};
const base::ContextKey<State> kStateKey{"cancellation test state"};

// Every request of these tests carries its state.
State& From(const base::Context& ctx) {
  State* state = ctx.Value(kStateKey).get();
  if (state == nullptr) std::abort();
  return *state;
}

// Counts the code of the request that is running.
struct Running {
  explicit Running(State& state) : state_(state) { ++state_.running; }
  ~Running() { --state_.running; }
  State& state_;
};

// Sleeps in small steps until the request is cancelled or `limit` has passed.
void SleepUnlessCancelled(const base::Context& ctx, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!ctx.Done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

struct Item {
  int index;
  Deferred<int> Loaded(const base::Context& ctx) const {
    State& state = From(ctx);
    state.Event();
    return state.loader->Load(index);
  }
  base::Result<int> Waited(const base::Context& ctx) const {
    State& state = From(ctx);
    Running running(state);
    state.Event();
    Deferred<int> deferred = state.loader->Load(1000 + index);
    const base::Result<int>& value = deferred.Wait();
    state.Event();
    if (!value) return base::Fail(value.error());
    return *value;
  }
  int Slow(const base::Context& ctx) const {
    State& state = From(ctx);
    Running running(state);
    state.Event();
    SleepUnlessCancelled(ctx, std::chrono::milliseconds(2));
    return index;
  }
  // Waits on a value that nobody will ever give.
  base::Result<int> Hung(const base::Context& ctx) const {
    State& state = From(ctx);
    Running running(state);
    ++state.waiting;
    Deferred<int> deferred = state.never->deferred();
    const base::Result<int>& value = deferred.Wait();
    if (!value) return base::Fail(value.error());
    return *value;
  }
  // Asks the loader, then keeps running until cancelled: the loader must not
  // be dispatched while it runs, since it may still add keys.
  int Feeding(const base::Context& ctx) const {
    State& state = From(ctx);
    Running running(state);
    {
      std::lock_guard lock(state.mutex);
      state.loaded.push_back(state.loader->Load(index));
    }
    SleepUnlessCancelled(ctx, std::chrono::seconds(20));
    return index;
  }
};

std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query").Field("items", [](const Root&, const base::Context& ctx, const Arguments& args) {
    From(ctx).Event();
    std::vector<Item> items;
    for (int i = 0; i < args.Required<int>("count"); ++i) items.push_back(Item{i});
    return items;
  });
  bindings.Object<Item>("Item")
      .Field("loaded", &Item::Loaded)
      .Field("waited", &Item::Waited, kBlocking)
      .Field("slow", &Item::Slow, kBlocking)
      .Field("hung", &Item::Hung, kBlocking)
      .Field("feeding", &Item::Feeding, kBlocking);
  return testing::MustCreate(R"graphql(
    type Query { items(count: Int!): [Item!]! }
    type Item { loaded: Int waited: Int slow: Int hung: Int feeding: Int }
  )graphql",
                             std::move(bindings), ExecutorOptions{.max_in_flight = 4});
}

std::shared_ptr<State> MakeState(int cancel_at = -1) {
  auto state = std::make_shared<State>();
  state->cancel_at = cancel_at;
  State* raw = state.get();
  state->loader = BatchLoader<int, int>::Create([raw](const base::Context& ctx, const std::vector<int>& keys) {
    Running running(*raw);
    ++raw->batches;
    raw->Event();
    SleepUnlessCancelled(ctx, std::chrono::milliseconds(1));
    if (ctx.Done()) {
      raw->batch_saw_cancel = true;
      return base::Result<std::vector<base::Result<int>>>(base::Fail(ctx.Err().error()));
    }
    std::vector<base::Result<int>> out;
    for (int key : keys) out.emplace_back(key * 2);
    return base::Result<std::vector<base::Result<int>>>(std::move(out));
  });
  return state;
}

ExecutionResult RunRequest(const Executor& executor, const std::shared_ptr<State>& state, std::string_view query) {
  base::Context ctx = base::Context().With(kStateKey, state).WithCancel(state->cancel);
  return WithinGuard([&] {
    Request request;
    request.query = query;
    ExecutionResult result = executor.Execute(ctx, request);
    // Nothing of the request may run any more.
    EXPECT_EQ(state->running.load(), 0);
    return result;
  });
}

// A cancelled request answers no data.
bool EndsCancelled(const ExecutionResult& result) {
  return !result.has_data() && !result.errors.empty() && result.errors.back().message == "context canceled";
}

// The test cancels at each point the request's code passes, in turn: before
// any dispatch, inside resolvers, inside batches, while resolvers wait.
TEST(CancellationTest, CancellingAtAnyPointEndsTheRequest) {
  auto executor = MakeExecutor();
  const char* query = "{ items(count: 6) { loaded waited slow } }";
  int points = 0;
  {
    auto state = MakeState();
    ExecutionResult result = RunRequest(*executor, state, query);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].message;
    points = state->events.load();
  }
  ASSERT_GT(points, 10);
  for (int at = 0; at < points; ++at) {
    SCOPED_TRACE(at);
    auto state = MakeState(at);
    ExecutionResult result = RunRequest(*executor, state, query);
    // Batches may split differently from run to run: the last points are not
    // always reached, and then the request simply ends.
    if (state->events.load() <= at) {
      EXPECT_TRUE(result.errors.empty()) << result.Serialize();
      continue;
    }
    EXPECT_TRUE(EndsCancelled(result)) << result.Serialize();
    EXPECT_TRUE(result.Data().is_null());
  }
}

TEST(CancellationTest, AWaitingResolverIsReleased) {
  auto state = MakeState();
  std::thread canceller([state] {
    WithinGuard([&] {
      while (state->waiting.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
    state->cancel->Cancel();
  });
  {
    auto executor = MakeExecutor();
    ExecutionResult result = RunRequest(*executor, state, "{ items(count: 3) { hung } }");
    EXPECT_TRUE(EndsCancelled(result)) << result.Serialize();
    // The executor goes away at once: no worker is left waiting.
    WithinGuard([&] {
      executor.reset();
      return 0;
    });
  }
  canceller.join();
}

TEST(CancellationTest, QueuedKeysFailAndTheirBatchNeverRuns) {
  auto state = MakeState();
  std::thread canceller([state] {
    WithinGuard([&] {
      while (true) {
        {
          std::lock_guard lock(state->mutex);
          if (state->loaded.size() == 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return 0;
    });
    state->cancel->Cancel();
  });
  auto executor = MakeExecutor();
  ExecutionResult result = RunRequest(*executor, state, "{ items(count: 2) { feeding } }");
  canceller.join();
  EXPECT_TRUE(EndsCancelled(result)) << result.Serialize();
  EXPECT_EQ(state->batches.load(), 0);
  for (const Deferred<int>& slot : state->loaded) {
    ASSERT_TRUE(slot.ready());
    ASSERT_FALSE(slot.slot()->value());
    EXPECT_EQ(slot.slot()->value().error().message(), "context canceled");
  }
}

TEST(CancellationTest, BatchFunctionsSeeTheCancelledContext) {
  auto executor = MakeExecutor();
  // The first batch starts at this event: the items field, then six loads.
  auto state = MakeState(7);
  ExecutionResult result = RunRequest(*executor, state, "{ items(count: 6) { loaded } }");
  EXPECT_TRUE(EndsCancelled(result)) << result.Serialize();
  EXPECT_EQ(state->batches.load(), 1);
  EXPECT_TRUE(state->batch_saw_cancel.load());
}

TEST(CancellationTest, AnAlreadyCancelledRequestRunsNothing) {
  auto executor = MakeExecutor();
  auto state = MakeState();
  state->cancel->Cancel();
  ExecutionResult result = RunRequest(*executor, state, "{ items(count: 6) { loaded slow } }");
  EXPECT_EQ(result.Serialize(), R"({"errors":[{"message":"context canceled"}]})");
  EXPECT_EQ(state->events.load(), 0);
}

}  // namespace
}  // namespace graphql
