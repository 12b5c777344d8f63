// The engine on a list of 2,000 objects with 7 scalar fields each, answered by
// in-memory resolvers:
//   BM_Request:   parse, validate, execute and serialise the answer, the whole
//                 work of one request (what graphql-js does in bench.js);
//   BM_Serialize: only serialising the same answer with Boost.JSON, the floor;
//   BM_ExecuteOnly, BM_WriteOnly: the two halves of BM_Request.
// run.sh prints the ratios. Two more measure planning on documents written to
// make it work hard:
//   BM_PlanAliasFanOut: 12 chained fragments that each select the next one
//                       under two aliases (4,096 leaves): shared plans keep
//                       planning linear in the document;
//   BM_PlanWideSelection: one selection of 4,000 distinct aliases: collection
//                       is linear in the selections.
// And one on a small request, the kind a server answers most, with the query
// parsed and validated each time (/0) and found among the kept documents (/1):
//   BM_SmallRequest:    what parsing and validating cost a small request.
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdlib>

#include "graphql/graphql.h"

namespace {

constexpr std::string_view kSchema = R"graphql(
type Query { items: [Item!]! }
enum Kind { BOOK FILM GAME }
type Item {
  id: ID!
  name: String!
  rank: Int!
  score: Float!
  active: Boolean!
  kind: Kind!
  note: String
}
)graphql";

constexpr std::string_view kQuery = "{ items { id name rank score active kind note } }";
constexpr int kItems = 2000;

struct Item {
  std::string id;
  std::string name;
  int rank;
  double score;
  bool active;
  std::string kind;
  std::optional<std::string> note;
};

struct Root {
  std::shared_ptr<const std::vector<Item>> items;
};

// The same data as bench.js makes.
std::shared_ptr<const std::vector<Item>> MakeItems() {
  static const char* kKinds[] = {"BOOK", "FILM", "GAME"};
  auto items = std::make_shared<std::vector<Item>>();
  for (int i = 0; i < kItems; ++i) {
    items->push_back(Item{"item-" + std::to_string(i), "Item number " + std::to_string(i), i, i * 0.5 + 0.25,
                          i % 2 == 0, kKinds[i % 3],
                          i % 4 == 0 ? std::optional<std::string>() : std::optional<std::string>("note " + std::to_string(i))});
  }
  return items;
}

std::shared_ptr<const graphql::Executor> MakeExecutor() {
  auto root = std::make_shared<Root>(Root{MakeItems()});
  graphql::Bindings bindings;
  bindings.Object<Root>("Query").Root(root).Field("items", &Root::items);
  bindings.Object<Item>("Item")
      .Field("id", &Item::id)
      .Field("name", &Item::name)
      .Field("rank", &Item::rank)
      .Field("score", &Item::score)
      .Field("active", &Item::active)
      .Field("kind", &Item::kind)
      .Field("note", &Item::note);
  auto schema = graphql::Schema::Parse(kSchema);
  if (!schema) std::abort();
  auto executor = graphql::Executor::Create(*schema, std::move(bindings));
  if (!executor) std::abort();
  return *executor;
}

std::string Request(const graphql::Executor& executor) {
  graphql::Request request;
  request.query = kQuery;
  graphql::ExecutionResult result = executor.Execute({}, request);
  if (!result.errors.empty()) std::abort();
  return result.Serialize();
}

void BM_Request(benchmark::State& state) {
  auto executor = MakeExecutor();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string answer = Request(*executor);
    bytes = answer.size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Request)->Unit(benchmark::kMicrosecond);

// The parts of BM_Request: executing without writing the answer, and writing
// an executed answer.
void BM_ExecuteOnly(benchmark::State& state) {
  auto executor = MakeExecutor();
  graphql::Request request;
  request.query = kQuery;
  for (auto _ : state) {
    graphql::ExecutionResult result = executor->Execute({}, request);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ExecuteOnly)->Unit(benchmark::kMicrosecond);

void BM_WriteOnly(benchmark::State& state) {
  auto executor = MakeExecutor();
  graphql::Request request;
  request.query = kQuery;
  graphql::ExecutionResult result = executor->Execute({}, request);
  for (auto _ : state) {
    std::string text = result.Serialize();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMicrosecond);

void BM_Serialize(benchmark::State& state) {
  auto executor = MakeExecutor();
  graphql::Request request;
  request.query = kQuery;
  boost::json::value answer = boost::json::parse(Request(*executor));
  for (auto _ : state) {
    std::string text = boost::json::serialize(answer);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Serialize)->Unit(benchmark::kMicrosecond);

// A recursive type for the planning benchmarks.
constexpr std::string_view kTreeSchema = "type Query { node: Node } type Node { id: ID! next: Node }";

std::shared_ptr<const graphql::Executor> MakeTreeExecutor() {
  struct Node {
    int depth = 0;
  };
  graphql::Bindings bindings;
  bindings.Object<Root>("Query").Root(std::make_shared<Root>()).Field("node", [](const Root&) { return Node{}; });
  bindings.Object<Node>("Node")
      .Field("id", [](const Node& node) { return std::to_string(node.depth); })
      .Field("next", [](const Node& node) { return Node{node.depth + 1}; });
  auto schema = graphql::Schema::Parse(kTreeSchema);
  if (!schema) std::abort();
  // The documents cost more than the default limit allows: here they measure planning.
  auto executor = graphql::Executor::Create(*schema, std::move(bindings), {.max_cost = 1'000'000});
  if (!executor) std::abort();
  return *executor;
}

void RunDocument(benchmark::State& state, const std::string& query) {
  auto executor = MakeTreeExecutor();
  graphql::Request request;
  request.query = query;
  for (auto _ : state) {
    graphql::ExecutionResult result = executor->Execute({}, request);
    if (!result.errors.empty()) std::abort();
    benchmark::DoNotOptimize(result);
  }
}

void BM_PlanAliasFanOut(benchmark::State& state) {
  constexpr int kLevels = 12;
  std::string query = "{ node { ...F0 } }";
  for (int i = 0; i < kLevels; ++i) {
    std::string next = "F" + std::to_string(i + 1);
    query += " fragment F" + std::to_string(i) + " on Node { a: next { ..." + next + " } b: next { ..." + next + " } }";
  }
  query += " fragment F" + std::to_string(kLevels) + " on Node { id }";
  RunDocument(state, query);
}
BENCHMARK(BM_PlanAliasFanOut)->Unit(benchmark::kMicrosecond);

void BM_PlanWideSelection(benchmark::State& state) {
  std::string query = "{ node {";
  for (int i = 0; i < 4000; ++i) query += " a" + std::to_string(i) + ": id";
  query += " } }";
  RunDocument(state, query);
}
BENCHMARK(BM_PlanWideSelection)->Unit(benchmark::kMicrosecond);

// A request of a few dozen fields through a fragment and variables, with
// cheap resolvers: parsing and validation weigh as they do for a server.
void BM_SmallRequest(benchmark::State& state) {
  const bool cached = state.range(0) == 1;
  graphql::ExecutorOptions options{.max_cached_documents = cached ? 16u : 0u,
                                   .max_cached_query_bytes = cached ? 64u * 1024 : 0u};
  struct Node {
    int depth = 0;
  };
  graphql::Bindings bindings;
  bindings.Object<Root>("Query").Root(std::make_shared<Root>()).Field("node", [](const Root&) { return Node{}; });
  bindings.Object<Node>("Node")
      .Field("id", [](const Node& node) { return std::to_string(node.depth); })
      .Field("next", [](const Node& node) { return Node{node.depth + 1}; });
  auto schema = graphql::Schema::Parse(kTreeSchema);
  if (!schema) std::abort();
  auto executor = graphql::Executor::Create(*schema, std::move(bindings), std::move(options));
  if (!executor) std::abort();
  const std::string query =
      "query Chain($deep: Boolean = true) { node { ...Level next { ...Level next @include(if: $deep) "
      "{ ...Level next { ...Level next { ...Level } } } } } } "
      "fragment Level on Node { id first: next { id } second: next { id next { id } } }";
  graphql::Request request;
  request.query = query;
  for (auto _ : state) {
    graphql::ExecutionResult result = (*executor)->Execute({}, request);
    if (!result.errors.empty()) std::abort();
    std::string text = result.Serialize();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SmallRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
