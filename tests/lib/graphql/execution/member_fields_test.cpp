// Fields bound to data members are read in place, without their resolver:
// every answer, errors included, is the one the resolver path gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

// Builds two executors over the same items, one binding the fields of Item by member pointer and
// one by lambda, and requires the same JSON text from both for a query that selects every field.
// Some C++ types differ on purpose from the schema types they answer, so conversions and their
// errors are compared as well as plain reads. A last check holds the member path against a literal
// answer, since two paths that went wrong alike would still agree.
constexpr std::string_view kSchema = R"graphql(
type Query { items: [Item!]! }
enum Kind { BOOK FILM }
type Item {
  id: ID!
  name: String
  title: String!
  kind: Kind
  rank: Int
  big: Int
  score: Float
  whole: Float
  count: Int
  active: Boolean!
  flag: String
}
)graphql";

// The cases below fill this by position, so adding or moving a field shifts their values. It must
// also stay standard-layout, or the assertion below stops the build.
struct Item {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> title;  // non-null in the schema
  std::string kind;
  int32_t rank = 0;
  int64_t big = 0;
  double score = 0;
  int32_t whole = 0;  // answers a Float
  double count = 0;   // answers an Int
  bool active = false;
  bool flag = false;  // answers a String
};

// Read in place only for standard-layout wrappers.
static_assert(std::is_standard_layout_v<Item>);

struct Root {
  std::vector<Item> items;
};

// The items field is a lambda in both modes, so the two executors differ only in how the fields of
// Item are bound.
std::shared_ptr<const Executor> MakeExecutor(std::vector<Item> items, bool members) {
  Bindings bindings;
  auto root = std::make_shared<Root>(Root{std::move(items)});
  bindings.Object<Root>("Query").Root(root).Field("items", [](const Root& r) { return r.items; });
  auto item = bindings.Object<Item>("Item");
  // Both branches must bind the same fields under the same names, or the comparison no longer sets
  // like against like.
  if (members) {
    item.Field("id", &Item::id).Field("name", &Item::name).Field("title", &Item::title).Field("kind", &Item::kind);
    item.Field("rank", &Item::rank).Field("big", &Item::big).Field("score", &Item::score);
    item.Field("whole", &Item::whole).Field("count", &Item::count).Field("active", &Item::active);
    item.Field("flag", &Item::flag);
  } else {
    item.Field("id", [](const Item& i) { return i.id; }).Field("name", [](const Item& i) { return i.name; });
    item.Field("title", [](const Item& i) { return i.title; }).Field("kind", [](const Item& i) { return i.kind; });
    item.Field("rank", [](const Item& i) { return i.rank; }).Field("big", [](const Item& i) { return i.big; });
    item.Field("score", [](const Item& i) { return i.score; }).Field("whole", [](const Item& i) { return i.whole; });
    item.Field("count", [](const Item& i) { return i.count; }).Field("active", [](const Item& i) { return i.active; });
    item.Field("flag", [](const Item& i) { return i.flag; });
  }
  return testing::MustCreate(kSchema, std::move(bindings));
}

TEST(MemberFieldsTest, AnswerAsTheirResolversDo) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Apart from the first two, each case has one value its schema type cannot take: for example 1
  // << 40 exceeds the largest 32-bit Int, 2147483647, and 2.5 has a fraction where 2.0 would
  // answer 2.
  const struct {
    const char* name;
    Item item;
  } kCases[] = {
      {"plain values", {"i1", "n", "t", "BOOK", 7, 8, 1.5, 3, 2.0, true, true}},
      {"nulls", {"i2", std::nullopt, "t", "FILM", 0, 0, 0, 0, 0, false, false}},
      {"a null for a non-null field", {"i3", "n", std::nullopt, "BOOK", 0, 0, 0, 0, 0, false, false}},
      {"no such enum value", {"i4", "n", "t", "GAME", 0, 0, 0, 0, 0, false, false}},
      {"an integer beyond Int", {"i5", "n", "t", "BOOK", 0, int64_t{1} << 40, 0, 0, 0, false, false}},
      {"a number that is no Float", {"i6", "n", "t", "BOOK", 0, 0, kNaN, 0, 0, false, false}},
      {"a fraction for an Int", {"i7", "n", "t", "BOOK", 0, 0, 0, 0, 2.5, false, false}},
  };
  const std::string query = "{ items { id name title kind rank big score whole count active flag } }";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Two copies of the item make any field error arise in two list elements. Comparing the raw
    // text means the order and wording of the errors count too.
    std::string by_member = testing::GuardedAnswer(*MakeExecutor({c.item, c.item}, true), query);
    std::string by_resolver = testing::GuardedAnswer(*MakeExecutor({c.item, c.item}, false), query);
    EXPECT_EQ(by_member, by_resolver);
  }
  // Read in place, as they are.
  Item plain{"i1", "n", "t", "BOOK", 7, 8, 1.5, 3, 2.0, true, true};
  // Compared as JSON because the literal is spread over lines. The int32_t 3 answers a Float, the
  // double 2.0 answers the Int 2, and the bool answers the String "true".
  EXPECT_TRUE(testing::SameJSON(testing::GuardedAnswer(*MakeExecutor({plain}, true), query),
                                R"({"data":{"items":[{"id":"i1","name":"n","title":"t","kind":"BOOK","rank":7,"big":8,
                                    "score":1.5,"whole":3,"count":2,"active":true,"flag":"true"}]}})"));
}

}  // namespace
}  // namespace graphql
