// Code of the application that throws (a batch function, a Then callback, on
// the request's thread or on a worker) ends as field errors: the request is
// answered, every key of a failed batch carries the error, nobody hangs.
#include <gtest/gtest.h>

#include <boost/json/memory_resource.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "graphql/execution/batch_loader.h"
#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::GuardedAnswer;
using testing::SameJSON;

using Loader = BatchLoader<int, std::string>;

struct Loaders {
  // Fails the whole batch rather than single keys: no vector of results is ever returned, so the
  // error has to reach each key that was loaded. The explicit return type is needed because a body
  // that only throws would be deduced as void.
  std::shared_ptr<Loader> throwing = Loader::Create([](const std::vector<int>&) -> base::Result<std::vector<base::Result<std::string>>> {
    throw std::runtime_error("the batch blew up");
  });
  std::shared_ptr<Loader> plain = Loader::Create([](const std::vector<int>& keys) {
    std::vector<base::Result<std::string>> out;
    for (int key : keys) out.emplace_back("value " + std::to_string(key));
    return base::Result<std::vector<base::Result<std::string>>>(std::move(out));
  });
  // Throws an int, which a handler for std::exception doesn't match and which has no what() to
  // quote. The answer is therefore expected to carry the fixed text "batch function failed"
  // instead of a message from the exception.
  std::shared_ptr<Loader> odd = Loader::Create([](const std::vector<int>&) -> base::Result<std::vector<base::Result<std::string>>> {
    throw 42;
  });
};
const base::ContextKey<Loaders> kLoadersKey{"guarded callbacks test loaders"};

// Dereferences without a check, so a query that selects these fields must run with a context that
// holds Loaders under this key. The reference is good for as long as those loaders are kept alive.
Loaders& From(const base::Context& ctx) { return *ctx.Value(kLoadersKey); }

struct Item {
  int index;
  Deferred<std::string> Throwing(const base::Context& ctx) const { return From(ctx).throwing->Load(index); }
  Deferred<std::string> Plain(const base::Context& ctx) const { return From(ctx).plain->Load(index); }
  Deferred<std::string> Odd(const base::Context& ctx) const { return From(ctx).odd->Load(index); }
  // The plain batch succeeds here, so the only failure is the one in the callback. The callback
  // spells out std::string as its return type, since a body that only throws would otherwise be
  // deduced as void.
  Deferred<std::string> Mapped(const base::Context& ctx) const {
    return From(ctx).plain->Load(index).Then([](const base::Result<std::string>&) -> std::string {
      throw std::runtime_error("the mapping blew up");
    });
  }
  // Blocks on a worker until the throwing batch has answered.
  base::Result<std::string> Waited(const base::Context& ctx) const {
    // Items 1 and 2 load keys 101 and 102, apart from the keys 1 and 2 that the other fields use.
    Deferred<std::string> deferred = From(ctx).throwing->Load(100 + index);
    // The Deferred is a named local so that it is still alive while the reference from Wait() is
    // read.
    const base::Result<std::string>& value = deferred.Wait();
    // Hands the batch's error on as the resolver's own, so the expected message is the same as for
    // a field that returns the Deferred directly.
    if (!value) return base::Fail(value.error());
    return *value;
  }
};

std::shared_ptr<const Executor> MakeExecutor() {
  struct Root {};
  Bindings bindings;
  // Two items, so each failing field loads two keys and each case expects two errors, at paths 0
  // and 1.
  bindings.Object<Root>("Query").Field("items", [](const Root&) { return std::vector<Item>{Item{1}, Item{2}}; });
  // Only "waited" is bound as blocking, because it waits inside the resolver; the others return a
  // Deferred at once and leave the waiting to the executor.
  bindings.Object<Item>("Item")
      .Field("throwing", &Item::Throwing)
      .Field("plain", &Item::Plain)
      .Field("odd", &Item::Odd)
      .Field("mapped", &Item::Mapped)
      .Field("waited", &Item::Waited, kBlocking);
  return testing::MustCreate(R"graphql(
    type Query { items: [Item!]! }
    type Item { throwing: String plain: String odd: String mapped: String waited: String }
  )graphql",
                             std::move(bindings));
}

// The errors of one field over both items.
std::string Errors(const char* message, const char* field, int column) {
  std::string out;
  for (int i = 0; i < 2; ++i) {
    // For "throwing" at column 11 the first turn gives {"message":"the batch blew
    // up","locations":[{"line":1,"column":11}],"path":["items",0,"throwing"]} and the second the
    // same with a leading comma and index 1. The caller adds the enclosing brackets.
    out += std::string(i > 0 ? "," : "") + R"({"message":")" + message + R"(","locations":[{"line":1,"column":)" +
           std::to_string(column) + R"(}],"path":["items",)" + std::to_string(i) + R"(,")" + field + R"("]})";
  }
  return out;
}

struct Case {
  const char* name;
  const char* query;
  std::string expected;
};

// The failing field comes first inside "{ items { " in each query, which puts it at column 11. A
// new case that places it elsewhere needs another column.
const Case kCases[] = {
    {"a batch function throws on the request's thread", "{ items { throwing } }",
     R"({"data":{"items":[{"throwing":null},{"throwing":null}]},"errors":[)" +
         Errors("the batch blew up", "throwing", 11) + "]}"},
    {"a batch function throws beside another batch", "{ items { throwing plain } }",
     R"({"data":{"items":[{"throwing":null,"plain":"value 1"},{"throwing":null,"plain":"value 2"}]},"errors":[)" +
         Errors("the batch blew up", "throwing", 11) + "]}"},
    {"a batch function throws what is no std::exception", "{ items { odd plain } }",
     R"({"data":{"items":[{"odd":null,"plain":"value 1"},{"odd":null,"plain":"value 2"}]},"errors":[)" +
         Errors("batch function failed", "odd", 11) + "]}"},
    {"a Then callback throws", "{ items { mapped } }",
     R"({"data":{"items":[{"mapped":null},{"mapped":null}]},"errors":[)" + Errors("the mapping blew up", "mapped", 11) +
         "]}"},
    {"a blocking resolver waits on a batch that throws", "{ items { waited } }",
     R"({"data":{"items":[{"waited":null},{"waited":null}]},"errors":[)" + Errors("the batch blew up", "waited", 11) +
         "]}"},
};

TEST(GuardedCallbacksTest, ExceptionsBecomeFieldErrors) {
  auto executor = MakeExecutor();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh loaders for each case, so that no case can see keys or results of an earlier one.
    base::Context ctx = base::Context().With(kLoadersKey, std::make_shared<Loaders>());
    EXPECT_TRUE(SameJSON(GuardedAnswer(*executor, c.query, "{}", ctx), c.expected));
  }
}

// Outside a request the same guard holds: the waiter gets the error.
TEST(GuardedCallbacksTest, WaitOutsideARequestGetsTheBatchsError) {
  // No executor and no context take part: the loader is used directly and Wait() alone has to
  // bring the result.
  Loaders loaders;
  Deferred<std::string> deferred = loaders.throwing->Load(1);
  const base::Result<std::string>& value = deferred.Wait();
  // Must be an ASSERT: error() is read next and makes sense only for a failed result.
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "the batch blew up");
}

// Memory that runs out once armed, as it may under any request; it tells
// when it did.
class FailingMemory final : public boost::json::memory_resource {
 public:
  std::atomic<bool> armed{false};
  std::atomic<bool> failed{false};

 private:
  void* do_allocate(size_t bytes, size_t align) override {
    if (armed) {
      failed = true;
      throw std::bad_alloc();
    }
    return ::operator new(bytes, std::align_val_t(align));
  }
  void do_deallocate(void* p, size_t, size_t align) override { ::operator delete(p, std::align_val_t(align)); }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

// An exception that escapes the engine itself (memory runs out while the
// answer is built) ends the request only once none of its calls runs any
// more: the running one has ended, the one waiting for a permit never starts.
TEST(GuardedCallbacksTest, AFailingRequestEndsOnlyAfterItsBlockingCalls) {
  // Outlives every value it holds: the bindings keep it.
  auto memory = std::make_shared<FailingMemory>();
  FailingMemory* failing = memory.get();
  auto running = std::make_shared<std::atomic<int>>(0);
  auto queued_calls = std::make_shared<std::atomic<int>>(0);
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query")
      .Field("slow",
             [failing, running](const Root&) {
               ++*running;
               while (!failing->failed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
               std::this_thread::sleep_for(std::chrono::milliseconds(50));
               --*running;
               return std::string("slow");
             },
             kBlocking)
      .Field("queued", [queued_calls](const Root&) { ++*queued_calls; return std::string("queued"); }, kBlocking)
      .Field("doc", [memory, failing](const Root&) {
        boost::json::value doc(boost::json::object_kind, boost::json::storage_ptr(memory.get()));
        doc.as_object()["name"] = "a name too long to be kept inside the value itself";
        failing->armed = true;  // the engine's copy of the name fails
        return doc;
      });
  auto executor = testing::MustCreate(R"graphql(
    type Query { slow: String queued: String doc: Doc }
    type Doc { name: String }
  )graphql",
                                      std::move(bindings), ExecutorOptions{.max_in_flight = 1});
  std::string answer = GuardedAnswer(*executor, "{ slow queued doc { name } }");
  EXPECT_EQ(running->load(), 0);
  EXPECT_EQ(queued_calls->load(), 0);
  EXPECT_TRUE(SameJSON(answer, R"({"errors":[{"message":"std::bad_alloc"}]})"));
}

}  // namespace
}  // namespace graphql
