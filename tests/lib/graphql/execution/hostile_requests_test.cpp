// Requests written to hurt the engine: variables with thousands of errors,
// documents that expand into exponential work, thousands of aliases. Each gets
// a quick, small answer with a clear error; nothing runs away with memory.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::GuardedAnswer;

// A recursive type, as any schema may have one.
constexpr std::string_view kSchema = R"graphql(
type Query {
  item: Item
  items: [Item!]!
  slow: Item
  echo(filter: Filter, count: Int, tags: [String!]): String
}
type Item { id: ID! next: Item children: [Item!]! }
input Filter { name: String tags: [String!] nested: Filter }
)graphql";

// Depth counts the steps of "next" or "children" from a root field, which starts at 0. As "id"
// prints it, a test can tell how far down a leaf was resolved.
struct Item {
  int depth = 0;
};

// Counts calls of the four Query resolvers. It is atomic because the request runs on a thread of
// its own and "slow" is bound as blocking, while the test reads the count from its own thread. The
// Item fields don't count: they can only run below a root field that already did.
struct Counters {
  std::atomic<int> calls{0};
};

std::shared_ptr<const Executor> MakeExecutor(std::shared_ptr<Counters> counters, ExecutorOptions options = {}) {
  struct Root {};
  Bindings bindings;
  // Each lambda holds its own shared_ptr to the counters, so they live as long as the bindings do,
  // whatever the caller does with its copy.
  bindings.Object<Root>("Query")
      .Field("item", [counters](const Root&) { ++counters->calls; return Item{}; })
      .Field("items", [counters](const Root&) { ++counters->calls; return std::vector<Item>(3); })
      .Field("slow", [counters](const Root&) { ++counters->calls; return Item{}; }, kBlocking)
      .Field("echo", [counters](const Root&) { ++counters->calls; return std::string("echo"); });
  // "next" and "children" always produce items one level deeper, so the data has no end and only
  // the query's selection bounds the work.
  bindings.Object<Item>("Item")
      .Field("id", [](const Item& item) { return std::to_string(item.depth); })
      .Field("next", [](const Item& item) { return Item{item.depth + 1}; })
      .Field("children", [](const Item& item) { return std::vector<Item>(2, Item{item.depth + 1}); });
  return testing::MustCreate(kSchema, std::move(bindings), std::move(options));
}

// ManyKeys(2) gives {"name": "x", "k0": 0, "k1": 1}: one key that Filter defines and count keys
// that it doesn't, so count errors are possible.
std::string ManyKeys(int count) {
  std::string out = R"({"name": "x")";
  for (int i = 0; i < count; ++i) out += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
  return out + "}";
}

// ManyItems(3) gives [0, 1, 2]. The items are numbers on purpose: the variable they fill is a list
// of String, so each one is an error.
std::string ManyItems(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i > 0 ? ", " : "") + std::to_string(i);
  return out + "]";
}

// 30 chained fragments, each selecting the next one under two aliases: 2^30
// fields once expanded, from about 300 tokens.
std::string FragmentBomb(int levels) {
  // With levels = 1 the text is "{ item { ...F0 } }", then F0 with "a: next { ...F1 } b: next {
  // ...F1 }", then F1 with "id". The aliases a and b are what doubles the work: under one response
  // name the two selections would merge.
  std::string out = "{ item { ...F0 } }";
  for (int i = 0; i < levels; ++i) {
    std::string next = "F" + std::to_string(i + 1);
    out += " fragment F" + std::to_string(i) + " on Item { a: next { ..." + next + " } b: next { ..." + next + " } }";
  }
  // Closes the chain: the loop's last fragment spreads F{levels}, which would be undefined without
  // this one.
  return out + " fragment F" + std::to_string(levels) + " on Item { id }";
}

// Aliases(2, "slow { id }") gives "{ a0: slow { id } a1: slow { id } }". The distinct names keep
// the fields from merging into one.
std::string Aliases(int count, std::string_view field) {
  std::string out = "{";
  for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + ": " + std::string(field);
  return out + " }";
}

constexpr std::string_view kTooManyVariableErrors =
    "Too many errors processing variables, error limit reached. Execution aborted.";
// The cases that expect this text run with default ExecutorOptions, so the number in it must
// follow the default max_cost.
constexpr std::string_view kTooCostly = "The query's estimated cost exceeds the cost limit of 10000.";

// Where errors is 1, first and last describe the same error and have to match the same message.
struct Case {
  const char* name;
  std::string query;
  std::string variables;
  size_t errors;             // how many the answer holds
  std::string_view first;    // the first error's message (a prefix of it)
  std::string_view last;     // the last error's message (a prefix of it)
};

// An expected count of 51 is 50 variable errors plus the closing limit error. For the cost cases,
// take a list as 1 + 10 times its selection: "items { id }" costs 11, so 3,000 aliases come to
// 33,000. The nested lists grow from the inside as 11, 111, 1111, 11111 and 111111. Both are far
// above 10,000.
const Case kCases[] = {
    {"20,000 unknown keys in one input object", "query($f: Filter) { echo(filter: $f) }",
     R"({"f": )" + ManyKeys(20000) + "}", 51,
     R"(Variable "$f" got invalid value { name: "x", k0: 0, k1: 1, k2: 2,)", kTooManyVariableErrors},
    {"10,000 bad items in one list", "query($t: [String!]) { echo(tags: $t) }", R"({"t": )" + ManyItems(10000) + "}",
     51, R"(Variable "$t" got invalid value 0 at "t[0]"; String cannot represent a non string value: 0)",
     kTooManyVariableErrors},
    {"errors spread over many variables", [] {
       std::string out = "query(";
       for (int i = 0; i < 60; ++i) out += "$v" + std::to_string(i) + ": Int ";
       out += ") { ";
       for (int i = 0; i < 60; ++i) out += "e" + std::to_string(i) + ": echo(count: $v" + std::to_string(i) + ") ";
       return out + "}";
     }(),
     [] {
       std::string out = "{";
       for (int i = 0; i < 60; ++i) out += (i > 0 ? ", " : "") + std::string("\"v") + std::to_string(i) + "\": \"x\"";
       return out + "}";
     }(),
     51, R"(Variable "$v0" got invalid value "x"; Int cannot represent non-integer value: "x")", kTooManyVariableErrors},
    {"a string of a megabyte for an Int", "query($n: Int) { echo(count: $n) }",
     R"({"n": ")" + std::string(1 << 20, 'z') + R"("})", 1, R"(Variable "$n" got invalid value "zzzz)",
     R"(Variable "$n" got invalid value "zzzz)"},
    {"30 chained fragments with two aliases each", FragmentBomb(30), "{}", 1, kTooCostly, kTooCostly},
    {"3,000 aliases of a list field", Aliases(3000, "items { id }"), "{}", 1, kTooCostly, kTooCostly},
    {"1,000 aliases of a blocking field", Aliases(1000, "slow { id }"), "{}", 1, kTooCostly, kTooCostly},
    {"lists nested four deep", "{ items { children { children { children { children { id } } } } } }", "{}", 1,
     kTooCostly, kTooCostly},
};

TEST(HostileRequestsTest, GetAQuickSmallAnswerAndRunNoResolver) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // New counters for each case, so that the zero checked at the end speaks for this case alone.
    auto counters = std::make_shared<Counters>();
    auto executor = MakeExecutor(counters);
    std::string answer = GuardedAnswer(*executor, c.query, c.variables);
    // Each value in a message is cut short: the answer stays small.
    EXPECT_LT(answer.size(), 64u * 1024) << answer.substr(0, 2000);
    boost::json::value parsed = boost::json::parse(answer);
    // The key has to be absent, not null: these requests are refused before execution starts, and
    // a null "data" would mean that it had begun.
    EXPECT_FALSE(parsed.as_object().contains("data")) << answer.substr(0, 2000);
    ASSERT_TRUE(parsed.as_object().contains("errors")) << answer.substr(0, 2000);
    const auto& errors = parsed.at("errors").as_array();
    EXPECT_EQ(errors.size(), c.errors);
    // front() and back() below are undefined on an empty array, so the test must stop here if
    // there are no errors.
    ASSERT_FALSE(errors.empty());
    // Compares a prefix only, because the messages quote input values and continue past what the
    // table spells out.
    EXPECT_TRUE(std::string_view(errors.front().at("message").as_string()).starts_with(c.first))
        << errors.front().at("message");
    EXPECT_TRUE(std::string_view(errors.back().at("message").as_string()).starts_with(c.last))
        << errors.back().at("message");
    for (const auto& error : errors) EXPECT_LT(error.at("message").as_string().size(), 400u) << error;
    // Shows that the refusal came first: not even a root resolver was called.
    EXPECT_EQ(counters->calls.load(), 0);
  }
}

// The limit error is graphql-js's: it ends the list, without locations.
TEST(HostileRequestsTest, VariableErrorsStopAtTheLimit) {
  auto executor = MakeExecutor(std::make_shared<Counters>());
  std::string answer = GuardedAnswer(*executor, "query($f: Filter) { echo(filter: $f) }", R"({"f": )" + ManyKeys(60) + "}");
  boost::json::value parsed = boost::json::parse(answer);
  const auto& errors = parsed.at("errors").as_array();
  ASSERT_EQ(errors.size(), 51u);
  // Errors are counted from 0, so index 49 is the fiftieth and names k49, the fiftieth unknown
  // key. The input has 61 fields, "name" and k0 to k59; the message prints 14 of them, "name" and
  // k0 to k12, which leaves the 47 it mentions.
  EXPECT_EQ(errors[49].at("message"),
            R"(Variable "$f" got invalid value { name: "x", k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, k10: 10, k11: 11, k12: 12, ... 47 more fields }; Field "k49" is not defined by type "Filter".)");
  EXPECT_EQ(errors[50], (boost::json::object{{"message", kTooManyVariableErrors}}));
  // At the limit exactly: all 50 errors, no limit error.
  answer = GuardedAnswer(*executor, "query($f: Filter) { echo(filter: $f) }", R"({"f": )" + ManyKeys(50) + "}");
  // Fifty unknown keys make exactly fifty errors; a limit error that came one too early would show
  // up here as a fifty-first.
  EXPECT_EQ(boost::json::parse(answer).at("errors").as_array().size(), 50u);
}

// Errors of a limit carry the mark a server counts refusals by; other errors
// of the same stage do not.
TEST(HostileRequestsTest, LimitErrorsAreMarked) {
  struct Case {
    const char* name;
    std::string query;
    std::string variables;
    std::vector<bool> marks;  // per error, in order; empty: only the last error is marked
  };
  ExecutorOptions options;
  options.parse.max_tokens = 20;
  options.parse.max_depth = 4;
  options.validate.max_errors = 2;
  options.max_cost = 10;
  const Case cases[] = {
      {"tokens", Aliases(20, "item { id }"), "{}", {true}},
      {"nesting of the document", "{ item { next { next { next { next { id } } } } } }", "{}", {true}},
      {"validation errors", "{ a b c }", "{}", {false, false, true}},
      {"variable errors", "query($f: Filter) { echo(filter: $f) }", R"({"f": )" + ManyKeys(60) + "}", {}},
      {"cost", "{ items { id } }", "{}", {true}},
      {"a plain syntax error", "{ item ", "{}", {false}},
      {"a plain validation error", "{ a }", "{}", {false}},
      {"a plain variable error", "query($n: Int) { echo(count: $n) }", R"({"n": "x"})", {false}},
  };
  auto executor = MakeExecutor(std::make_shared<Counters>(), options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExecutionResult result = executor->Execute(
        base::Context(),
        {.query = c.query, .operation_name = "", .variables = boost::json::parse(c.variables).as_object()});
    ASSERT_FALSE(result.errors.empty());
    std::vector<bool> marks;
    for (const auto& error : result.errors) marks.push_back(error.limit);
    std::vector<bool> expected = c.marks;
    if (expected.empty()) {
      expected.assign(result.errors.size(), false);
      expected.back() = true;
    }
    EXPECT_EQ(marks, expected) << result.errors.back().message;
  }
}

TEST(HostileRequestsTest, CostLimitIsConfigurableAndExactAtTheLimit) {
  // `items` and one field below it, 10 items assumed: 1 + 10 * 1.
  const char* query = "{ items { id } }";
  // The query costs exactly 11, so 11 must pass and 10 must fail: a cost equal to the limit is
  // still allowed.
  for (uint64_t limit : {11u, 10u}) {
    SCOPED_TRACE(limit);
    auto executor = MakeExecutor(std::make_shared<Counters>(), ExecutorOptions{.max_cost = limit});
    boost::json::value answer = boost::json::parse(GuardedAnswer(*executor, query));
    if (limit == 11) {
      // The resolver returns three items although the estimate assumes ten; the cost is judged
      // before the real length is known. The ids are "0" because root items start at depth 0.
      EXPECT_EQ(answer, boost::json::parse(R"({"data":{"items":[{"id":"0"},{"id":"0"},{"id":"0"}]}})"));
    } else {
      EXPECT_EQ(answer, boost::json::parse(R"({"errors":[{"message":"The query's estimated cost exceeds the cost limit of 10.",
                                                          "locations":[{"line":1,"column":1}]}]})"));
    }
  }
}

// Aliases that repeat the same selection share their plan: a document whose
// answer doubles per level runs as long as its answer is within the limit.
TEST(HostileRequestsTest, SharedSelectionsRunWithinTheLimit) {
  auto executor = MakeExecutor(std::make_shared<Counters>());
  // Ten levels double the selection ten times, so the answer holds 2^10 = 1024 leaves and still
  // has to stay within the default cost limit.
  std::string answer = GuardedAnswer(*executor, FragmentBomb(10));
  boost::json::parse_options deep;
  deep.max_depth = 100;
  boost::json::value parsed = boost::json::parse(answer, {}, deep);
  ASSERT_TRUE(parsed.as_object().contains("data")) << answer.substr(0, 500);
  const boost::json::value* leaf = &parsed.at("data").at("item");
  // Takes a and b in turn, so that both aliases are followed. Each step is one "next", which adds
  // 1 to the depth, and ten steps from depth 0 end at id "10".
  for (int i = 0; i < 10; ++i) leaf = &leaf->at(i % 2 == 0 ? "a" : "b");
  EXPECT_EQ(leaf->at("id"), "10");
}

// Every description of every type, field, argument and enum value.
constexpr std::string_view kAllDescriptions =
    "__schema { types { name description fields { name description args { name description } } "
    "enumValues { name description } } }";

// The introspection counts its lists like any other field, against a limit of
// its own; the standard introspection queries run (introspection_test.cpp).
TEST(HostileRequestsTest, IntrospectionIsEstimatedWithItsLists) {
  auto executor = MakeExecutor(std::make_shared<Counters>());
  boost::json::value answer = boost::json::parse(GuardedAnswer(*executor, Aliases(100, kAllDescriptions)));
  EXPECT_EQ(answer, boost::json::parse(R"({"errors":[{"message":
      "The query's estimated introspection cost exceeds the limit of 100000.","locations":[{"line":1,"column":1}]}]})"));
  // `__schema` and `types` with one field below it, 10 types assumed: 1 + (1 + 10 * 1).
  const char* query = "{ __schema { types { name } } }";
  for (uint64_t limit : {12u, 11u}) {
    SCOPED_TRACE(limit);
    auto limited = MakeExecutor(std::make_shared<Counters>(), ExecutorOptions{.max_introspection_cost = limit});
    answer = boost::json::parse(GuardedAnswer(*limited, query));
    if (limit == 12) {
      EXPECT_TRUE(answer.at("data").at("__schema").at("types").is_array()) << answer;
    } else {
      EXPECT_EQ(answer, boost::json::parse(R"({"errors":[{"message":
          "The query's estimated introspection cost exceeds the limit of 11.","locations":[{"line":1,"column":1}]}]})"));
    }
  }
}

// Past its size bound an answer stops, whatever builds it: lists of objects,
// texts, the introspection, blocking resolvers.
TEST(HostileRequestsTest, AnswersStopAtTheirSizeBound) {
  struct Case {
    const char* name;
    std::string query;
  };
  const Case cases[] = {
      {"lists of lists", Aliases(20, "items { children { children { id } } }")},
      {"every description of the schema, twice", "{ a: " + std::string(kAllDescriptions) + " b: " +
                                                     std::string(kAllDescriptions) + " }"},
      {"blocking fields", Aliases(200, "slow { id next { id } }")},
  };
  constexpr std::string_view kTooLarge = R"({"errors":[{"message":"The answer exceeds the size limit of 2048 bytes."}]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto counters = std::make_shared<Counters>();
    auto unbounded = MakeExecutor(counters, ExecutorOptions{.max_cost = 1'000'000});
    EXPECT_GT(GuardedAnswer(*unbounded, c.query).size(), 2048u);
    auto bounded = MakeExecutor(counters, ExecutorOptions{.max_cost = 1'000'000, .max_answer_bytes = 2048});
    EXPECT_EQ(boost::json::parse(GuardedAnswer(*bounded, c.query)), boost::json::parse(kTooLarge));
  }
  // Within the bound, the answer is whole.
  auto executor = MakeExecutor(std::make_shared<Counters>(), ExecutorOptions{.max_answer_bytes = 2048});
  EXPECT_EQ(boost::json::parse(GuardedAnswer(*executor, "{ items { id } }")),
            boost::json::parse(R"({"data":{"items":[{"id":"0"},{"id":"0"},{"id":"0"}]}})"));
}

}  // namespace
}  // namespace graphql
