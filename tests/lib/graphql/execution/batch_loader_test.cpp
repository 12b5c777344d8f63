// Batch loaders: inside a request the executor dispatches them when nothing
// else can proceed, so n items cost one batch per loader and level; keys are
// joined, results follow key order, a failed batch reaches every key. Outside
// a request, Wait() dispatches by itself.
#include "graphql/execution/batch_loader.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::Answer;
using testing::SameJSON;

// Records every call of its batch function.
class CountingLoader {
 public:
  using Loader = BatchLoader<std::string, std::string>;

  // The batch function captures this, so the object has to stay where it was built; the mutex
  // member already rules out copies and moves.
  explicit CountingLoader(std::string prefix, bool fail = false)
      : loader_(Loader::Create([this, prefix, fail](const std::vector<std::string>& keys)
                                   -> base::Result<std::vector<base::Result<std::string>>> {
          {
            // Batches may run on a thread other than the test's, so the record is guarded. The
            // lock ends before the results are built.
            std::lock_guard lock(mutex_);
            calls_.push_back(keys);
          }
          // Comes after the record, so a failed batch still shows up in calls().
          if (fail) return base::Fail("batch failed");
          std::vector<base::Result<std::string>> out;
          // One result is added per key, in key order, because the loader matches results to keys
          // by position. An unknown key gets an error of its own and leaves its neighbours'
          // results intact.
          for (const std::string& key : keys) {
            if (key == "missing")
              out.emplace_back(base::Fail("not found"));
            else
              out.emplace_back(prefix + key);
          }
          return out;
        })) {}

  Loader& loader() { return *loader_; }
  // Returns a copy made under the lock, so the caller can compare it while the loader goes on
  // being used.
  std::vector<std::vector<std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<std::string>> calls_;
  // Declared last, so it is built after the mutex and the record that its batch function uses, and
  // is destroyed before them.
  std::shared_ptr<Loader> loader_;
};

// The request's loaders travel in the context, as a server puts them there.
struct Loaders {
  CountingLoader owners{"owner of "};
  CountingLoader channels{"#"};
  CountingLoader failing{"", true};
};
const base::ContextKey<Loaders> kLoadersKey{"loaders"};

// Needs a context that carries kLoadersKey, as RequestContext builds it. The reference stays valid
// because the tests hold their own shared_ptr to the loaders until the request is over.
Loaders& From(const base::Context& ctx) { return *ctx.Value(kLoadersKey); }

struct Log {
  int index;
  std::string channel_name;
};

struct Channel {
  std::string name;
  // The key is the name that the channels loader returned, such as "#c0", so this load cannot be
  // queued before that first batch has been answered. The result is then "owner of #c0".
  Deferred<std::string> Owner(const base::Context& ctx) const { return From(ctx).owners.loader().Load(name); }
};

// failing and missing are nullable, so a failed key turns only its own field into null. As String!
// the null would climb through the non-null list and wipe out the whole data.
constexpr std::string_view kSchema = R"graphql(
type Query { logs(count: Int!, channels: Int!): [Log!]! }
type Log {
  index: Int!
  channel: Channel!
  channelName: String
  failing: String
  missing: String
  next: [Log!]!
}
type Channel { name: String! owner: String! }
)graphql";

// Log i gets channel i % channels, so a query picks how many keys repeat: count 4 with channels 2
// gives c0, c1, c0, c1. channels must not be 0. blocking_list makes logs itself a blocking field.
std::shared_ptr<const Executor> MakeExecutor(bool blocking_list = false) {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query").Field(
      "logs",
      [](const Root&, const Arguments& args) {
        std::vector<Log> logs;
        int64_t channels = args.Required<int64_t>("channels");
        for (int64_t i = 0; i < args.Required<int64_t>("count"); ++i)
          logs.push_back(Log{static_cast<int>(i), "c" + std::to_string(i % channels)});
        return logs;
      },
      FieldOptions{.blocking = blocking_list});
  bindings.Object<Log>("Log")
      .Field("index", &Log::index)
      .Field("channel",
             [](const Log& log, const base::Context& ctx) {
               // Then turns the loaded name into a Channel once its batch is done, without
               // blocking a thread. A load error is passed on, so the channel field reports the
               // loader's own message.
               return From(ctx).channels.loader().Load(log.channel_name).Then(
                   [](const base::Result<std::string>& name) -> base::Result<Channel> {
                     if (!name) return base::Fail(name.error());
                     return Channel{*name};
                   });
             })
      .Field("channelName",
             [](const Log& log, const base::Context& ctx) { return From(ctx).channels.loader().Load(log.channel_name); })
      .Field("failing",
             [](const Log& log, const base::Context& ctx) { return From(ctx).failing.loader().Load(log.channel_name); })
      .Field("missing", [](const Log&, const base::Context& ctx) { return From(ctx).channels.loader().Load("missing"); })
      .Field("next", [](const Log& log) { return std::vector<Log>{Log{log.index * 10, "n" + std::to_string(log.index)}}; });
  bindings.Object<Channel>("Channel").Field("name", &Channel::name).Field("owner", &Channel::Owner);
  return testing::MustCreate(kSchema, std::move(bindings));
}

base::Context RequestContext(std::shared_ptr<Loaders> loaders) { return base::Context().With(kLoadersKey, loaders); }

// Runs with the list resolver inline and blocking, since the items' loads must gather into one
// batch in both cases. The single inner vector is that batch, with its keys in list order.
TEST(BatchLoaderTest, ListOfItemsCostsOneBatch) {
  for (bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking list" : "inline list");
    auto executor = MakeExecutor(blocking);
    auto loaders = std::make_shared<Loaders>();
    std::string answer = Answer(*executor, "{ logs(count: 5, channels: 5) { index channelName } }", "{}",
                                RequestContext(loaders));
    EXPECT_TRUE(SameJSON(answer, R"({"data":{"logs":[{"index":0,"channelName":"#c0"},{"index":1,"channelName":"#c1"},
        {"index":2,"channelName":"#c2"},{"index":3,"channelName":"#c3"},{"index":4,"channelName":"#c4"}]}})"));
    EXPECT_EQ(loaders->channels.calls(), (std::vector<std::vector<std::string>>{{"c0", "c1", "c2", "c3", "c4"}}));
  }
}

// Ten logs with two loading fields each make 20 look-ups of c0. They go through the same loader,
// so the batch function sees the key once while all 20 fields still get "#c0".
TEST(BatchLoaderTest, DuplicateKeysJoinTheFirstLookUp) {
  auto executor = MakeExecutor();
  auto loaders = std::make_shared<Loaders>();
  std::string answer = Answer(*executor, "{ logs(count: 10, channels: 1) { channelName channel { name } } }", "{}",
                              RequestContext(loaders));
  boost::json::value data = boost::json::parse(answer);
  ASSERT_EQ(data.at("data").at("logs").as_array().size(), 10u);
  for (const auto& log : data.at("data").at("logs").as_array()) {
    EXPECT_EQ(log.at("channelName"), "#c0");
    EXPECT_EQ(log.at("channel").at("name"), "#c0");
  }
  EXPECT_EQ(loaders->channels.calls(), (std::vector<std::vector<std::string>>{{"c0"}}));
}

// The four logs share two channels, so each loader is asked for two keys. The owner keys are the
// results of the first batch, which proves that the second level ran after it, again as one batch.
TEST(BatchLoaderTest, ChainedLevelsCostOneBatchPerLevel) {
  auto executor = MakeExecutor();
  auto loaders = std::make_shared<Loaders>();
  std::string answer = Answer(*executor, "{ logs(count: 4, channels: 2) { channel { name owner } } }", "{}",
                              RequestContext(loaders));
  EXPECT_TRUE(SameJSON(answer, R"({"data":{"logs":[
      {"channel":{"name":"#c0","owner":"owner of #c0"}},{"channel":{"name":"#c1","owner":"owner of #c1"}},
      {"channel":{"name":"#c0","owner":"owner of #c0"}},{"channel":{"name":"#c1","owner":"owner of #c1"}}]}})"));
  EXPECT_EQ(loaders->channels.calls(), (std::vector<std::vector<std::string>>{{"c0", "c1"}}));
  EXPECT_EQ(loaders->owners.calls(), (std::vector<std::vector<std::string>>{{"#c0", "#c1"}}));
}

TEST(BatchLoaderTest, NestedListsCostOneBatchPerLevel) {
  auto executor = MakeExecutor();
  auto loaders = std::make_shared<Loaders>();
  Answer(*executor, "{ logs(count: 3, channels: 3) { channelName next { channelName } } }", "{}",
         RequestContext(loaders));
  // Both list levels fit in one batch here, because next returns its list at once and waits for no
  // loader. The keys are queued depth first: n0, from the log nested in log 0, comes before c1.
  EXPECT_EQ(loaders->channels.calls(),
            (std::vector<std::vector<std::string>>{{"c0", "n0", "c1", "n1", "c2", "n2"}}));
}

TEST(BatchLoaderTest, FailedBatchReachesEveryKey) {
  auto executor = MakeExecutor();
  auto loaders = std::make_shared<Loaders>();
  boost::json::value answer = boost::json::parse(
      Answer(*executor, "{ logs(count: 2, channels: 2) { failing missing } }", "{}", RequestContext(loaders)));
  EXPECT_EQ(answer.at("data"), boost::json::parse(R"({"logs":[{"failing":null,"missing":null},{"failing":null,"missing":null}]})"));
  // The two loaders' batches may finish in either order.
  std::set<std::string> errors;
  // Serialized errors go into a set so that the comparison does not depend on their order. Each
  // affected field has its own entry with its own path, even where two fields share the key
  // "missing".
  for (const auto& error : answer.at("errors").as_array()) errors.insert(boost::json::serialize(error));
  EXPECT_EQ(errors, (std::set<std::string>{
                        R"({"message":"batch failed","locations":[{"line":1,"column":33}],"path":["logs",0,"failing"]})",
                        R"({"message":"batch failed","locations":[{"line":1,"column":33}],"path":["logs",1,"failing"]})",
                        R"({"message":"not found","locations":[{"line":1,"column":41}],"path":["logs",0,"missing"]})",
                        R"({"message":"not found","locations":[{"line":1,"column":41}],"path":["logs",1,"missing"]})"}));
  // Two failed fields, yet one call: the error was handed to both keys and the batch was not tried
  // again.
  EXPECT_EQ(loaders->failing.calls(), (std::vector<std::vector<std::string>>{{"c0", "c1"}}));
}

TEST(BatchLoaderTest, OutsideARequestWaitDispatches) {
  CountingLoader counting("v");
  auto a = counting.loader().Load("a");
  auto b = counting.loader().Load("b");
  auto a_again = counting.loader().Load("a");
  // Only a and b are queued; the second load of a joined the first and added no key.
  EXPECT_EQ(counting.loader().Depth(), 2u);
  // This first Wait sends the whole queue, so b is answered by the same batch and the waits below
  // need no further call.
  EXPECT_EQ(*a.Wait(), "va");
  EXPECT_EQ(*b.Wait(), "vb");
  EXPECT_EQ(*a_again.Wait(), "va");
  EXPECT_EQ(*counting.loader().Load("a").Wait(), "va");  // cached
  EXPECT_EQ(counting.calls(), (std::vector<std::vector<std::string>>{{"a", "b"}}));

  // a is still cached, so only c and missing are sent. The combined result succeeds although one
  // key failed: each element carries its own value or error, in the order asked for.
  auto many = counting.loader().LoadMany({"c", "missing", "a"}).Wait();
  ASSERT_TRUE(many);
  ASSERT_EQ(many->size(), 3u);
  EXPECT_EQ(*(*many)[0], "vc");
  EXPECT_EQ((*many)[1].error().message(), "not found");
  EXPECT_EQ(*(*many)[2], "va");
  EXPECT_EQ(counting.calls().back(), (std::vector<std::string>{"c", "missing"}));
}

TEST(BatchLoaderTest, PrimeClearAndBatchLimit) {
  CountingLoader counting("v");
  // A primed value answers the load without a batch. After Clear the key is unknown again, so the
  // next load calls the function and gets "vp".
  counting.loader().Prime("p", std::string("primed"));
  EXPECT_EQ(*counting.loader().Load("p").Wait(), "primed");
  EXPECT_TRUE(counting.calls().empty());
  counting.loader().Clear("p");
  EXPECT_EQ(*counting.loader().Load("p").Wait(), "vp");

  // Captured by reference in the batch function, so it is declared before the loader and outlives
  // it.
  std::vector<std::vector<size_t>> sizes;
  auto limited = BatchLoader<int, int>::Create(
      [&](const std::vector<int>& keys) {
        sizes.push_back({keys.size()});
        return base::Result<std::vector<base::Result<int>>>(std::vector<base::Result<int>>(keys.begin(), keys.end()));
      },
      BatchLoaderOptions{.max_batch_size = 2});
  std::vector<Deferred<int>> values;
  // All five loads are queued before the first Wait. With a limit of 2 they are split into batches
  // of 2, 2 and 1; waiting inside this loop would send each key alone.
  for (int i = 0; i < 5; ++i) values.push_back(limited->Load(i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*values[static_cast<size_t>(i)].Wait(), i);
  EXPECT_EQ(sizes, (std::vector<std::vector<size_t>>{{2}, {2}, {1}}));
}

// Without the cache a primed key is still answered by its primed value, and
// Clear forgets it; other keys are asked for on every look-up.
TEST(BatchLoaderTest, PrimeAndClearWithoutTheCache) {
  std::vector<std::vector<std::string>> calls;
  auto loader = BatchLoader<std::string, std::string>::Create(
      [&](const std::vector<std::string>& keys) {
        calls.push_back(keys);
        std::vector<base::Result<std::string>> out;
        for (const std::string& key : keys) out.emplace_back("v" + key);
        return base::Result<std::vector<base::Result<std::string>>>(std::move(out));
      },
      BatchLoaderOptions{.cache = false});
  loader->Prime("p", std::string("primed"));
  EXPECT_EQ(*loader->Load("p").Wait(), "primed");
  EXPECT_EQ(*loader->Load("p").Wait(), "primed");
  EXPECT_EQ(*loader->Load("k").Wait(), "vk");
  EXPECT_EQ(*loader->Load("k").Wait(), "vk");
  loader->Clear("p");
  EXPECT_EQ(*loader->Load("p").Wait(), "vp");
  // A primed error counts as an answer too: the load returns it and the function is not called.
  loader->Prime("q", base::Result<std::string>(base::Fail("primed error")));
  EXPECT_EQ(loader->Load("q").Wait().error().message(), "primed error");
  loader->ClearAll();
  EXPECT_EQ(*loader->Load("q").Wait(), "vq");
  // k appears twice because nothing was cached. p and q appear once each, from the loads made
  // after Clear and ClearAll had dropped their primed values.
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"k"}, {"k"}, {"p"}, {"q"}}));
}

TEST(BatchLoaderTest, FailedBatchLeavesTheCache) {
  int calls = 0;
  auto loader = BatchLoader<int, int>::Create([&](const std::vector<int>& keys) -> base::Result<std::vector<base::Result<int>>> {
    // Only the first call fails. The second load of the same key succeeds, which needs a second
    // call, so the error was not kept as the key's answer.
    if (++calls == 1) return base::Fail("down");
    return std::vector<base::Result<int>>(keys.begin(), keys.end());
  });
  EXPECT_EQ(loader->Load(1).Wait().error().message(), "down");
  EXPECT_EQ(*loader->Load(1).Wait(), 1);
  EXPECT_EQ(calls, 2);
}

TEST(BatchLoaderTest, AbandonedPromiseFillsItsSlot) {
  // The promise dies when the lambda returns, without having been given a value, while the
  // deferred lives on. Its slot is filled with kDeferredAbandoned at that moment, so Wait returns
  // instead of hanging.
  Deferred<int> deferred = [] {
    Promise<int> promise;
    return promise.deferred();
  }();
  ASSERT_TRUE(deferred.ready());
  EXPECT_TRUE(deferred.Wait().error().Is(kDeferredAbandoned));
}

}  // namespace
}  // namespace graphql
