// Fuzzes the GraphQL parser with any bytes: parsing must end with a document
// or a syntax error, never a crash, hang or sanitizer report. A document that
// parses must print to text that parses again to the same tree (locations
// aside) and the same printed text, and must validate and execute against a
// small schema without trouble.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "graphql/graphql.h"
#include "tree_text.h"

namespace {

constexpr std::string_view kSchema = R"graphql(
type Query {
  item(id: ID!, limit: Int = 3): Item
  items(filter: Filter): [Item!]!
  search(text: String): [Result]
}
type Mutation { touch(ids: [ID!]!): Int! }
interface Node { id: ID! }
type Item implements Node { id: ID! name: String tags: [String!]! next: Item }
type Other implements Node { id: ID! size: Float }
union Result = Item | Other
input Filter { kind: Kind = A, nested: Filter, ids: [ID] }
enum Kind { A B }
)graphql";

struct Root {};
struct Item {
  int depth = 0;
};

const graphql::Executor& TestExecutor() {
  static std::shared_ptr<const graphql::Executor> executor = [] {
    graphql::Bindings bindings;
    bindings.Object<Root>("Query")
        .Field("item", [](const Root&, const graphql::Arguments& args) {
          return args.Required<std::string>("id").size() % 2 ? std::optional<Item>(Item{}) : std::nullopt;
        })
        .Field("items", [](const Root&) { return std::vector<Item>(3); })
        .Field("search", [](const Root&) {
          return std::vector<graphql::Resolved>{graphql::ToResolved(Item{}), graphql::Resolved(),
                                                graphql::ToResolved(boost::json::object{{"__typename", "Other"}, {"id", "o"}, {"size", 1.5}})};
        });
    bindings.Object<Root>("Mutation").Field("touch", [](const Root&, const graphql::Arguments& args) {
      return static_cast<int64_t>(args.Required<std::vector<std::string>>("ids").size());
    });
    bindings.Object<Item>("Item")
        .Field("id", [](const Item& item) { return std::to_string(item.depth); })
        .Field("name", [](const Item&) { return std::nullopt; })
        .Field("tags", [](const Item&) { return std::vector<std::string>{"t"}; })
        .Field("next", [](const Item& item) { return item.depth < 5 ? std::optional<Item>(Item{item.depth + 1}) : std::nullopt; });
    auto schema = graphql::Schema::Parse(kSchema);
    if (!schema) std::abort();
    auto created = graphql::Executor::Create(*schema, std::move(bindings));
    if (!created) std::abort();
    return *created;
  }();
  return *executor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  graphql::language::ParseOptions options;
  options.allow_empty_argument_definitions = (size % 2) == 1;
  auto document = graphql::language::Parse(text, options);
  if (!document) {
    if (document.error().message.rfind("Syntax Error: ", 0) != 0 || document.error().locations.size() != 1)
      std::abort();
    return 0;
  }
  std::string printed = graphql::language::Print(*document);
  auto reparsed = graphql::language::Parse(printed, options);
  if (!reparsed || fuzz::TreeText::Of(*reparsed) != fuzz::TreeText::Of(*document) ||
      graphql::language::Print(*reparsed) != printed)
    std::abort();

  // Executable documents also go through validation and execution.
  bool executable = true;
  for (const auto& definition : document->definitions) executable = executable && definition.IsExecutable();
  if (executable) {
    graphql::Request request;
    request.query = text;
    (void)TestExecutor().Execute({}, request);
  }
  // Type-system documents go through the schema builder.
  (void)graphql::Schema::FromDocument(*document);
  return 0;
}
