// Lists and non-null completion: every case gives the same answer whether the
// list and its items are plain values, deferred values (answered by a batch
// loader when the executor is idle), or come from a blocking resolver.
#include <gtest/gtest.h>

#include "graphql/execution/batch_loader.h"
#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::Answer;
using testing::SameJSON;

// One item of a list under test. The value counts only for kValue; an entry written as
// {Entry::kNull} leaves it at 0, and nothing reads it.
struct Entry {
  enum Kind { kValue, kNull, kError } kind = kValue;
  int value = 0;
};
// The outcome of the whole list. Entries are read only for kList, where an empty vector means an
// empty list, which is a different answer from kNull.
struct Data {
  enum Kind { kList, kNull, kError } kind = kList;
  std::vector<Entry> entries;
};

// How the same data reaches the executor: at once, as a deferred list, as a list of deferred
// items, or both. kBlocking builds plain values as kValue does and differs only in the field
// options. The test's trace prints the mode as its number, so "mode 3" is kDeferredListOfDeferred.
enum class Mode { kValue, kDeferredList, kListOfDeferred, kDeferredListOfDeferred, kBlocking };
// The test loops over this array, so a mode added to the enum runs only once it is listed here
// too.
const Mode kModes[] = {Mode::kValue, Mode::kDeferredList, Mode::kListOfDeferred, Mode::kDeferredListOfDeferred,
                       Mode::kBlocking};

// Used both by the resolver and by the batch function, so that an item has the same outcome
// whether it is given directly or loaded. An empty Resolved stands for null.
Resolved EntryValue(const Entry& entry) {
  if (entry.kind == Entry::kNull) return Resolved();
  if (entry.kind == Entry::kError) return Resolved(base::Error("bad item"));
  return ToResolved(entry.value);
}

// Answers the list of one field in one of the modes.
struct Nest {
  Data data;
  Mode mode;
  // Used only in the deferred modes; plain and blocking lists never load from it.
  std::shared_ptr<BatchLoader<int, Resolved>> loader;

  Resolved List() const {
    bool deferred_items = mode == Mode::kListOfDeferred || mode == Mode::kDeferredListOfDeferred;
    // Copies only: for the deferred modes this runs after List() has returned.
    auto whole = [data = data, loader = loader, deferred_items]() -> Resolved {
      if (data.kind == Data::kNull) return Resolved();
      if (data.kind == Data::kError) return Resolved(base::Error("bad list"));
      std::vector<Resolved> out;
      // Key 0 is taken by the list, so the item at index i loads key i + 1: the entries of kOneTwo
      // use keys 1 and 2. The batch function in MakeExecutor undoes this with key - 1, and the two
      // must change together.
      for (size_t i = 0; i < data.entries.size(); ++i)
        out.push_back(deferred_items ? Resolved(loader->Load(static_cast<int>(i + 1))) : EntryValue(data.entries[i]));
      return Resolved(std::move(out));
    };
    // The result loaded for key 0 is ignored; it only delays whole() until a batch has answered.
    // With deferred items the callback then loads the item keys itself, so the items need another
    // round of the loader after the list's own.
    if (mode == Mode::kDeferredList || mode == Mode::kDeferredListOfDeferred) {
      // Key 0 stands for the whole list.
      return Resolved(loader->Load(0).Then([whole](const base::Result<Resolved>&) { return base::Result<Resolved>(whole()); }));
    }
    return whole();
  }
};

constexpr std::string_view kSchema = R"graphql(
type Query { nest: Nest }
type Nest { list: [Int], listNN: [Int]!, itemsNN: [Int!], bothNN: [Int!]! }
)graphql";

std::shared_ptr<const Executor> MakeExecutor(const Data& data, Mode mode) {
  struct Root {
    Data data;
    Mode mode;
  };
  auto root = std::make_shared<Root>(Root{data, mode});
  // The only place where kBlocking has an effect; List() itself has no branch for it.
  FieldOptions options{.blocking = mode == Mode::kBlocking};
  Bindings bindings;
  bindings.Object<Root>("Query").Root(root).Field("nest", [](const Root& r) {
    // Made anew each time "nest" is resolved, so no request sees another's keys. The batch
    // function keeps its own copy of the data and doesn't depend on the root.
    auto loader = BatchLoader<int, Resolved>::Create([data = r.data](const std::vector<int>& keys) {
      // One result per key, in the order of the keys, because results are matched to keys by
      // position. A bad item is an error in its own slot; the batch as a whole succeeds.
      std::vector<base::Result<Resolved>> out;
      for (int key : keys) out.emplace_back(key == 0 ? Resolved() : EntryValue(data.entries[static_cast<size_t>(key - 1)]));
      return base::Result<std::vector<base::Result<Resolved>>>(std::move(out));
    });
    return Nest{r.data, r.mode, loader};
  });
  // All four fields run the same method on the same data, so any difference in their answers comes
  // from the nullability in the schema.
  bindings.Object<Nest>("Nest")
      .Field("list", &Nest::List, options)
      .Field("listNN", &Nest::List, options)
      .Field("itemsNN", &Nest::List, options)
      .Field("bothNN", &Nest::List, options);
  return testing::MustCreate(kSchema, std::move(bindings));
}

struct Case {
  const char* name;
  Data data;
  const char* field;
  const char* expected;
};

const Data kOneTwo{Data::kList, {{Entry::kValue, 1}, {Entry::kValue, 2}}};
// The null sits between two good values, so that the answer shows that the items around it survive
// and that the error path names index 1, not the first or last item.
const Data kWithNull{Data::kList, {{Entry::kValue, 1}, {Entry::kNull}, {Entry::kValue, 2}}};
const Data kWithError{Data::kList, {{Entry::kValue, 1}, {Entry::kError}, {Entry::kValue, 2}}};
const Data kNull{Data::kNull, {}};
const Data kError{Data::kError, {}};
const Data kEmpty{Data::kList, {}};

// These macros rely on the joining of adjacent literals, so field must be a string literal, not a
// variable. Column 10 is where the field starts in "{ nest { list } }". The path ends in 1, the
// index of the bad entry.
#define NULL_ITEM(field) \
  R"("errors":[{"message":"Cannot return null for non-nullable field Nest.)" field R"(.","locations":[{"line":1,"column":10}],"path":["nest",")" field R"(",1]}])"
// No index at the end of the path: the list itself is null, not one of its items.
#define NULL_LIST(field) \
  R"("errors":[{"message":"Cannot return null for non-nullable field Nest.)" field R"(.","locations":[{"line":1,"column":10}],"path":["nest",")" field R"("]}])"
// One error and no second one about a null item, even for [Int!]: a null that stems from an error
// already reported isn't reported again.
#define ITEM_ERROR(field) \
  R"("errors":[{"message":"bad item","locations":[{"line":1,"column":10}],"path":["nest",")" field R"(",1]}])"
#define LIST_ERROR(field) \
  R"("errors":[{"message":"bad list","locations":[{"line":1,"column":10}],"path":["nest",")" field R"("]}])"

// A null or failed item stays null where items are nullable. For [Int!] it turns the whole list to
// null, and for [Int!]! the list can't be null either, so "nest" becomes null, which the schema
// allows. The error keeps the path of the item that caused it, however far up the null travels.
const Case kCases[] = {
    {"[Int] values", kOneTwo, "list", R"({"data":{"nest":{"list":[1,2]}}})"},
    {"[Int] with null", kWithNull, "list", R"({"data":{"nest":{"list":[1,null,2]}}})"},
    {"[Int] null", kNull, "list", R"({"data":{"nest":{"list":null}}})"},
    {"[Int] empty", kEmpty, "list", R"({"data":{"nest":{"list":[]}}})"},
    {"[Int] item error", kWithError, "list", R"({"data":{"nest":{"list":[1,null,2]}},)" ITEM_ERROR("list") "}"},
    {"[Int] list error", kError, "list", R"({"data":{"nest":{"list":null}},)" LIST_ERROR("list") "}"},

    {"[Int]! values", kOneTwo, "listNN", R"({"data":{"nest":{"listNN":[1,2]}}})"},
    {"[Int]! with null", kWithNull, "listNN", R"({"data":{"nest":{"listNN":[1,null,2]}}})"},
    {"[Int]! null", kNull, "listNN", R"({"data":{"nest":null},)" NULL_LIST("listNN") "}"},
    {"[Int]! item error", kWithError, "listNN", R"({"data":{"nest":{"listNN":[1,null,2]}},)" ITEM_ERROR("listNN") "}"},
    {"[Int]! list error", kError, "listNN", R"({"data":{"nest":null},)" LIST_ERROR("listNN") "}"},

    {"[Int!] values", kOneTwo, "itemsNN", R"({"data":{"nest":{"itemsNN":[1,2]}}})"},
    {"[Int!] with null", kWithNull, "itemsNN", R"({"data":{"nest":{"itemsNN":null}},)" NULL_ITEM("itemsNN") "}"},
    {"[Int!] null", kNull, "itemsNN", R"({"data":{"nest":{"itemsNN":null}}})"},
    {"[Int!] item error", kWithError, "itemsNN", R"({"data":{"nest":{"itemsNN":null}},)" ITEM_ERROR("itemsNN") "}"},

    {"[Int!]! values", kOneTwo, "bothNN", R"({"data":{"nest":{"bothNN":[1,2]}}})"},
    {"[Int!]! with null", kWithNull, "bothNN", R"({"data":{"nest":null},)" NULL_ITEM("bothNN") "}"},
    {"[Int!]! null", kNull, "bothNN", R"({"data":{"nest":null},)" NULL_LIST("bothNN") "}"},
    {"[Int!]! item error", kWithError, "bothNN", R"({"data":{"nest":null},)" ITEM_ERROR("bothNN") "}"},
    {"[Int!]! list error", kError, "bothNN", R"({"data":{"nest":null},)" LIST_ERROR("bothNN") "}"},
};

TEST(ListsTest, SameAnswerForValuesDeferredAndBlocking) {
  for (const Case& c : kCases) {
    for (Mode mode : kModes) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      // Built anew for each pair of case and mode, since both the data and the blocking option are
      // fixed when the executor is made.
      auto executor = MakeExecutor(c.data, mode);
      std::string query = std::string("{ nest { ") + c.field + " } }";
      EXPECT_TRUE(SameJSON(Answer(*executor, query), c.expected));
    }
  }
}

}  // namespace
}  // namespace graphql
