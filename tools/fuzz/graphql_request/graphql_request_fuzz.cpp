// Fuzzes a GraphQL request as it arrives over HTTP: any bytes as the body,
// decoded as JSON, its query run with its variables against a small schema
// whose arguments take every kind of input. The answer must be a 400 in plain
// text ending in a line feed, or a 200 whose body is a JSON object with only
// "data", "errors" and "extensions", at least one of the first two; never a
// 500, a crash, a hang or a sanitizer report.
#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "graphql/graphql.h"
#include "graphql/http/handler.h"

namespace {

constexpr std::string_view kSchema = R"graphql(
type Query {
  echo(input: Everything, list: [Everything!], matrix: [[Float]]): String
  item(id: ID!, kind: Kind = A, flag: Boolean! = false, text: String, count: Int = 2): Item
}
type Mutation { set(values: [Everything!]!, kinds: [Kind!]! = [A, B]): [String!]! }
type Item { id: ID! kind: Kind echo(input: Everything): String next(count: Int!): Item }
input Everything {
  i: Int
  f: Float
  s: String
  b: Boolean
  id: ID
  k: Kind = B
  required: Int! = 1
  list: [Everything]
  nested: Everything
  strings: [String!]
}
enum Kind { A B C }
)graphql";

struct Root {};
struct Item {
  int depth = 0;
  std::string kind;
};

// The coerced value of an argument as JSON text: what a resolver was handed.
std::string Echo(const graphql::Arguments& args, std::string_view name) {
  const boost::json::value* value = args.Find(name);
  return value == nullptr ? std::string("absent") : boost::json::serialize(*value);
}

const graphql::Executor& TestExecutor() {
  static std::shared_ptr<const graphql::Executor> executor = [] {
    graphql::Bindings bindings;
    bindings.Object<Root>("Query")
        .Field("echo", [](const Root&, const graphql::Arguments& args) {
          return Echo(args, "input") + Echo(args, "list") + Echo(args, "matrix");
        })
        .Field("item", [](const Root&, const graphql::Arguments& args) {
          if (args.Required<bool>("flag")) return std::optional<Item>();
          return std::optional<Item>(Item{0, args.Required<std::string>("kind")});
        });
    bindings.Object<Root>("Mutation").Field("set", [](const Root&, const graphql::Arguments& args) {
      std::vector<std::string> out;
      for (const auto& value : args.Required<std::vector<graphql::Record>>("values")) out.push_back(Echo(value, "nested"));
      return out;
    });
    bindings.Object<Item>("Item")
        .Field("id", [](const Item& item) { return std::to_string(item.depth); })
        .Field("kind", [](const Item& item) { return item.kind; })
        .Field("echo", [](const Item&, const graphql::Arguments& args) { return Echo(args, "input"); })
        .Field("next", [](const Item& item, const graphql::Arguments& args) {
          const int64_t count = args.Required<int64_t>("count");
          return item.depth < 8 && count > item.depth ? std::optional<Item>(Item{item.depth + 1, item.kind})
                                                      : std::nullopt;
        });
    auto schema = graphql::Schema::Parse(kSchema);
    if (!schema) std::abort();
    auto created = graphql::Executor::Create(*schema, std::move(bindings));
    if (!created) std::abort();
    return *created;
  }();
  return *executor;
}

void CheckAnswer(const graphql::http::Response& answer) {
  if (answer.status == 400) {
    if (answer.content_type != "text/plain; charset=utf-8" || answer.body.empty() || answer.body.back() != '\n')
      std::abort();
    return;
  }
  if (answer.status != 200 || answer.content_type != "application/json") std::abort();
  boost::system::error_code ec;
  boost::json::value body = boost::json::parse(answer.body, ec);
  if (ec || !body.is_object()) std::abort();
  const boost::json::object& object = body.get_object();
  for (const auto& [key, value] : object)
    if (key != "data" && key != "errors" && key != "extensions") std::abort();
  if (!object.contains("data") && !object.contains("errors")) std::abort();
  if (const boost::json::value* errors = object.if_contains("errors")) {
    if (!errors->is_array() || errors->get_array().empty()) std::abort();
    for (const auto& error : errors->get_array())
      if (!error.is_object() || !error.get_object().contains("message")) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  CheckAnswer(graphql::http::Handle(TestExecutor(), body, base::Context()));
  return 0;
}
