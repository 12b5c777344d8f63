// When batches run: a loader is dispatched once nothing that could still add
// keys to it is running, so a slow blocking field elsewhere in the request
// holds back no batch, level after level, while blocking fields whose
// sub-selections use the loader do; and keys queued on any thread (a callback
// of a value another thread delivers) wake the request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "graphql/execution/batch_loader.h"
#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::GuardedAnswer;
using testing::SameJSON;

// A one-way latch that the slow field waits on.
class Latch {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // Whether it opened within limit.
  bool Wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

using Loader = BatchLoader<int, int>;

struct State {
  Latch level_one;  // opened by the first batch
  Latch level_two;  // opened by the second
  std::shared_ptr<Loader> owners;
  std::shared_ptr<Loader> names;
  std::shared_ptr<Loader> unused;
  std::atomic<int> owner_batches{0};
  std::atomic<int> name_batches{0};
  std::mutex mutex;
  std::vector<std::thread> threads;

  ~State() {
    for (std::thread& thread : threads) thread.join();
  }

  // A value that another thread delivers a little later.
  Deferred<int> FromAnotherThread(int value) {
    auto promise = std::make_shared<Promise<int>>();
    std::lock_guard lock(mutex);
    threads.emplace_back([promise, value] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      promise->Set(value);
    });
    return promise->deferred();
  }
};
const base::ContextKey<State> kStateKey{"dispatch test state"};

State& From(const base::Context& ctx) { return *ctx.Value(kStateKey); }

struct Owner {
  int id;
  Deferred<int> Name(const base::Context& ctx) const { return From(ctx).names->Load(id); }
};

// Another type whose field asks the same loader.
struct Other {
  int index;
  Deferred<int> OwnerId(const base::Context& ctx) const { return From(ctx).owners->Load(index); }
};

struct Item {
  int index;
  Deferred<Owner> OwnerOf(const base::Context& ctx) const {
    return From(ctx).owners->Load(index).Then([](const base::Result<int>& id) -> base::Result<Owner> {
      if (!id) return base::Fail(id.error());
      return Owner{*id};
    });
  }
  // A value from another thread, then a look-up made in its callback, on that thread.
  Deferred<int> Relayed(const base::Context& ctx) const {
    State* state = &From(ctx);
    return state->FromAnotherThread(index).Then([state](const base::Result<int>& value) { return state->names->Load(*value); });
  }
  Deferred<int> RelayedToUnused(const base::Context& ctx) const {
    State* state = &From(ctx);
    return state->FromAnotherThread(index).Then([state](const base::Result<int>& value) { return state->unused->Load(*value); });
  }
};

std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query")
      .Field("items", [](const Root&) { return std::vector<Item>{Item{1}, Item{2}, Item{3}}; })
      // A database read that takes its time; its items use the loaders too.
      .Field("readItems",
             [](const Root&, const Arguments& args) {
               std::this_thread::sleep_for(std::chrono::milliseconds(args.Required<int>("delay")));
               int first = args.Required<int>("first");
               return std::vector<Item>{Item{first}, Item{first + 1}};
             },
             kBlocking)
      .Field("readOther",
             [](const Root&) {
               std::this_thread::sleep_for(std::chrono::milliseconds(20));
               return std::vector<Other>{Other{7}};
             },
             kBlocking)
      // Blocks until both levels of batches have run, or gives up.
      .Field("slow",
             [](const Root&, const base::Context& ctx) {
               State& state = From(ctx);
               bool released = state.level_one.Wait(std::chrono::seconds(10)) && state.level_two.Wait(std::chrono::seconds(10));
               return std::string(released ? "released by the batches" : "gave up waiting");
             },
             kBlocking);
  bindings.Object<Item>("Item")
      .Field("index", &Item::index)
      .Field("owner", &Item::OwnerOf)
      .Field("relayed", &Item::Relayed)
      .Field("relayedToUnused", &Item::RelayedToUnused);
  bindings.Object<Owner>("Owner").Field("id", &Owner::id).Field("name", &Owner::Name);
  bindings.Object<Other>("Other").Field("ownerId", &Other::OwnerId);
  return testing::MustCreate(R"graphql(
    type Query { items: [Item!]! readItems(first: Int!, delay: Int!): [Item!]! readOther: [Other!]! slow: String! }
    type Other { ownerId: Int! }
    type Item { index: Int! owner: Owner! relayed: Int! relayedToUnused: Int! }
    type Owner { id: Int! name: Int! }
  )graphql",
                             std::move(bindings));
}

base::Context MakeContext(const std::shared_ptr<State>& state) {
  State* raw = state.get();
  state->owners = Loader::Create([raw](const std::vector<int>& keys) {
    ++raw->owner_batches;
    raw->level_one.Open();
    std::vector<base::Result<int>> out;
    for (int key : keys) out.emplace_back(key * 10);
    return base::Result<std::vector<base::Result<int>>>(std::move(out));
  });
  state->names = Loader::Create([raw](const std::vector<int>& keys) {
    ++raw->name_batches;
    raw->level_two.Open();
    std::vector<base::Result<int>> out;
    for (int key : keys) out.emplace_back(key + 1);
    return base::Result<std::vector<base::Result<int>>>(std::move(out));
  });
  state->unused = Loader::Create([](const std::vector<int>& keys) {
    return base::Result<std::vector<base::Result<int>>>(std::vector<base::Result<int>>(keys.begin(), keys.end()));
  });
  return base::Context().With(kStateKey, state);
}

TEST(DispatchTest, ASlowBlockingFieldHoldsBackNoBatch) {
  auto executor = MakeExecutor();
  auto state = std::make_shared<State>();
  std::string answer = GuardedAnswer(*executor, "{ slow items { owner { id name } } }", "{}", MakeContext(state));
  EXPECT_TRUE(SameJSON(answer, R"({"data":{"slow":"released by the batches","items":[
      {"owner":{"id":10,"name":11}},{"owner":{"id":20,"name":21}},{"owner":{"id":30,"name":31}}]}})"));
  // Still one batch per loader and level.
  EXPECT_EQ(state->owner_batches.load(), 1);
  EXPECT_EQ(state->name_batches.load(), 1);
}

// The first read's items queue their keys while the second read still runs;
// what it answers may ask the same loader at the same level, so the batch
// waits for it, whatever field that is.
TEST(DispatchTest, BlockingListsWhoseItemsUseTheLoaderMeetInOneBatch) {
  struct Case {
    const char* name;
    const char* query;
    const char* expected;
  };
  const Case cases[] = {
      {"the same field twice",
       "{ a: readItems(first: 1, delay: 0) { owner { id } } b: readItems(first: 5, delay: 20) { owner { id } } }",
       R"({"data":{"a":[{"owner":{"id":10}},{"owner":{"id":20}}],"b":[{"owner":{"id":50}},{"owner":{"id":60}}]}})"},
      {"another field of another type", "{ readItems(first: 1, delay: 0) { owner { id } } readOther { ownerId } }",
       R"({"data":{"readItems":[{"owner":{"id":10}},{"owner":{"id":20}}],"readOther":[{"ownerId":70}]}})"},
  };
  auto executor = MakeExecutor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<State>();
    EXPECT_TRUE(SameJSON(GuardedAnswer(*executor, c.query, "{}", MakeContext(state)), c.expected));
    EXPECT_EQ(state->owner_batches.load(), 1);
  }
}

TEST(DispatchTest, KeysQueuedOnAnotherThreadWakeTheRequest) {
  struct Case {
    const char* name;
    const char* query;
    const char* expected;
  };
  const Case cases[] = {
      {"a loader the request used before", "{ items { index owner { name } relayed } }",
       R"({"data":{"items":[{"index":1,"owner":{"name":11},"relayed":2},{"index":2,"owner":{"name":21},"relayed":3},
           {"index":3,"owner":{"name":31},"relayed":4}]}})"},
      {"a loader first used on the other thread", "{ items { relayedToUnused } }",
       R"({"data":{"items":[{"relayedToUnused":1},{"relayedToUnused":2},{"relayedToUnused":3}]}})"},
  };
  auto executor = MakeExecutor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<State>();
    EXPECT_TRUE(SameJSON(GuardedAnswer(*executor, c.query, "{}", MakeContext(state)), c.expected));
  }
}

}  // namespace
}  // namespace graphql
