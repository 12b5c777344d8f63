// Benchmarks of Validate: a typical query, the standard introspection query,
// and documents built to make the checks expensive. Run by hand:
//   build/<dir>/tests/lib/graphql/validation/graphql_validation_bench
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "graphql/language/parser.h"
#include "graphql/type/schema.h"
#include "graphql/validation/validate.h"

namespace {

using graphql::Schema;

// Measures how long Validate takes on fixed and on generated queries. Each benchmark builds or
// picks its query text and passes it to Run, which parses it once and then validates the same
// document in the timed loop. All of them share one schema, read from a file on first use and kept
// for the life of the process. The size arguments at the registrations reach the generators
// through state.range(0).
const Schema& BenchSchema() {
  static const std::shared_ptr<const Schema> schema = [] {
    std::ifstream in(TALDEX_VALIDATION_TEST_SCHEMA);
    // The stream-buffer iterator copies the characters as they are, whitespace included, and the
    // empty braces make the end-of-stream iterator.
    std::string sdl(std::istreambuf_iterator<char>(in), {});
    return *Schema::Parse(sdl);
  }();
  return *schema;
}

void Run(benchmark::State& state, const std::string& query) {
  auto document = graphql::language::Parse(query);
  if (!document) {
    state.SkipWithError(document.error().message.c_str());
    return;
  }
  size_t errors = 0;
  // Parsing stays outside this loop, so its cost is not counted as validation. DoNotOptimize makes
  // the result count as used, which keeps the compiler from dropping work whose outcome nobody
  // reads.
  for (auto _ : state) {
    auto result = graphql::validation::Validate(BenchSchema(), *document);
    errors = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["errors"] = static_cast<double>(errors);
  state.counters["bytes"] = static_cast<double>(query.size());
}

const char* kTypical = R"(
  query Pets($id: ID, $command: DogCommand, $skip: Boolean = false) {
    human(id: $id) { name pets { ...PetParts } relatives { name iq } }
    dog @skip(if: $skip) { ...DogParts mother { ...DogParts } father { ...DogParts } }
    catOrDog { __typename ... on Cat { meows furColor } ... on Dog { doesKnowCommand(dogCommand: $command) } }
    complicatedArgs { complexArgField(complexArg: { requiredField: true, stringListField: ["a", "b"] }) }
  }
  fragment PetParts on Pet { name ... on Dog { barkVolume isHouseTrained } ... on Cat { meowsVolume } }
  fragment DogParts on Dog { name nickname barks isAtLocation(x: 1, y: 2) }
)";

// Wrapped types are unfolded one ofType at a time: [String!]! takes three steps, non-null, list
// and non-null, to reach String. TypeRef goes seven steps deep.
const char* kIntrospection = R"(
  query IntrospectionQuery {
    __schema {
      queryType { name } mutationType { name } subscriptionType { name }
      types { ...FullType }
      directives { name description locations args { ...InputValue } }
    }
  }
  fragment FullType on __Type {
    kind name description
    fields(includeDeprecated: true) { name description args { ...InputValue } type { ...TypeRef } isDeprecated deprecationReason }
    inputFields { ...InputValue }
    interfaces { ...TypeRef }
    enumValues(includeDeprecated: true) { name description isDeprecated deprecationReason }
    possibleTypes { ...TypeRef }
  }
  fragment InputValue on __InputValue { name description type { ...TypeRef } defaultValue }
  fragment TypeRef on __Type {
    kind name ofType { kind name ofType { kind name ofType { kind name ofType { kind name ofType { kind name
    ofType { kind name ofType { kind name } } } } } } }
  }
)";

void BM_Typical(benchmark::State& state) { Run(state, kTypical); }
void BM_Introspection(benchmark::State& state) { Run(state, kIntrospection); }

// Many fields of one name with the same arguments: quadratic pairs.
void BM_RepeatedFields(benchmark::State& state) {
  std::string query = "{ dog {";
  // n equal fields form n * (n - 1) / 2 pairs: 4,950 for the argument 100 and 499,500 for 1000, so
  // ten times the fields is about a hundred times the pairs.
  for (int i = 0; i < state.range(0); ++i) query += " name(surname: true)";
  Run(state, query + " } }");
}

// Many fragments spread side by side, each spreading a few of the next ones.
void BM_ManyFragments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string query = "{ dog {";
  for (int i = 0; i < count; ++i) query += " ...F" + std::to_string(i);
  query += " } }";
  for (int i = 0; i < count; ++i) {
    query += " fragment F" + std::to_string(i) + " on Dog { name mother {";
    // Spreading just later fragments keeps the graph free of cycles. F0 spreads F1, F2 and F3;
    // near the end there are fewer, and the last fragment spreads none.
    for (int j = i + 1; j < count && j < i + 4; ++j) query += " ...F" + std::to_string(j);
    // The trailing name gives mother a selection even in the last fragment, where the loop adds
    // nothing and empty braces would be a syntax error.
    query += " name } }";
  }
  Run(state, query);
}

// Unknown fields past the error limit.
void BM_ManyErrors(benchmark::State& state) {
  std::string query = "{";
  for (int i = 0; i < state.range(0); ++i) query += " f" + std::to_string(i);
  Run(state, query + " }");
}

// One variable defined thousands of times: one error with many locations.
void BM_DuplicateVariables(benchmark::State& state) {
  std::string query = "query(";
  for (int i = 0; i < state.range(0); ++i) query += " $v: Int";
  Run(state, query + ") { dog { name } }");
}

BENCHMARK(BM_Typical);
BENCHMARK(BM_Introspection);
BENCHMARK(BM_RepeatedFields)->Arg(100)->Arg(1000);
BENCHMARK(BM_ManyFragments)->Arg(50)->Arg(200);
BENCHMARK(BM_ManyErrors)->Arg(1000);
BENCHMARK(BM_DuplicateVariables)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
