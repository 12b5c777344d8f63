// Prepared documents: which documents resolve from the schema alone, and the
// cache of parsed and validated documents by query text (answers unchanged,
// bounds held against a flood of distinct texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

// Prepares texts and runs whole requests on executors with different cache bounds, then observes
// the cache from outside: the same pointer back means a hit, another pointer means the text was
// prepared anew, and the counters tell how full the cache is. A text is stored only when it comes
// a second time, so the tests prepare it twice before they expect a hit. Texts with syntax or
// validation errors are prepared each time and take no room.
constexpr std::string_view kSchema = R"graphql(
type Query { book(id: ID!): Book, books: [Book!]! }
type Mutation { touch: Int }
type Book { id: ID!, title: String }
)graphql";

struct Book {
  std::string id;
};
struct Root {};
struct MutationRoot {};

// The book resolver echoes its id argument, so one query text gives "title 7" or "title 8"
// depending on the variables. An answer that leaked from one request into the next would show.
Bindings BookBindings() {
  Bindings bindings;
  bindings.Object<Root>("Query")
      .Field("book",
             [](const Root&, const Arguments& args) { return std::optional<Book>(Book{args.Required<std::string>("id")}); })
      .Field("books", [](const Root&) { return std::vector<Book>{{"1"}, {"2"}}; });
  bindings.Object<MutationRoot>("Mutation").Field("touch", [](const MutationRoot&) { return 1; });
  bindings.Object<Book>("Book")
      .Field("id", [](const Book& book) { return book.id; })
      .Field("title", [](const Book& book) { return "title " + book.id; });
  return bindings;
}

// The first bound is on the number of documents, the second on their total size, which counts the
// parsed tree and not just the query text.
ExecutorOptions Caching(size_t entries, size_t bytes) {
  ExecutorOptions options;
  options.max_cached_documents = entries;
  options.max_cached_query_bytes = bytes;
  return options;
}

TEST(PreparedDocumentTest, IntrospectionOnlyMeansMetaFieldsThroughout) {
  auto executor = testing::MustCreate(kSchema, BookBindings());
  struct Case {
    const char* name;
    const char* query;
    bool introspection_only;
  };
  // The flag covers the whole document: one ordinary field anywhere clears it, even in a fragment
  // that only a second operation spreads. Documents with errors never have it set.
  const Case cases[] = {
      {"typename", "{ __typename }", true},
      {"typename of a mutation", "mutation { __typename }", true},
      {"schema", "{ __schema { queryType { name } types { name fields { name } } } }", true},
      {"type with fragment", "{ __type(name: \"Book\") { ...T } } fragment T on __Type { name kind }", true},
      {"meta in an inline fragment", "{ ... on Query { __typename } }", true},
      {"fragment on the root of meta only", "{ ...R } fragment R on Query { __typename }", true},
      {"a field of the schema", "{ books { id } }", false},
      {"beside typename", "{ __typename book(id: 1) { id } }", false},
      {"in an inline fragment", "{ __typename ... on Query { books { id } } }", false},
      {"in a spread fragment", "{ __typename ...R } fragment R on Query { books { title } }", false},
      {"in a fragment of a second operation", "query A { __typename } query B { ...R } fragment R on Query { books { id } }",
       false},
      {"a mutation field", "mutation { touch }", false},
      {"invalid", "{ __typename nothing }", false},
      {"no syntax", "{ __typename", false},
  };
  for (const Case& c : cases) {
    auto prepared = executor->Prepare(c.query);
    // Prepare gives an object to look at even for a text that does not parse, so the last two
    // cases can read the flag as well.
    EXPECT_EQ(prepared->introspection_only, c.introspection_only) << c.name;
  }
}

TEST(DocumentCacheTest, AnswersAreThoseOfAFreshParse) {
  auto plain = testing::MustCreate(kSchema, BookBindings());
  auto caching = testing::MustCreate(kSchema, BookBindings(), Caching(16, 64 * 1024));
  struct Case {
    const char* name;
    const char* query;
    const char* variables;
  };
  const Case cases[] = {
      {"fields", "{ books { id title } }", "{}"},
      {"variables", "query Q($id: ID!) { book(id: $id) { title } }", R"({"id": "7"})"},
      {"other variables, same text", "query Q($id: ID!) { book(id: $id) { title } }", R"({"id": "8"})"},
      {"missing variable", "query Q($id: ID!) { book(id: $id) { title } }", "{}"},
      {"validation error", "{ books { nothing } }", "{}"},
      {"syntax error", "{ books { id }", "{}"},
      {"introspection", "{ __type(name: \"Book\") { fields { name } } }", "{}"},
  };
  // Three rounds take a text through each state: "fields" is first seen in round 0, stored in
  // round 1 and found in round 2. The text of query Q comes three times a round, so it is already
  // found within round 0, under different variables.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(testing::Answer(*caching, c.query, c.variables), testing::Answer(*plain, c.query, c.variables))
          << c.name << ", round " << round;
    }
  }
  EXPECT_EQ(plain->cached_documents(), 0u);
  // Every text that validated is kept once; the validation and syntax errors are not.
  EXPECT_EQ(caching->cached_documents(), 3u);
}

// Kept the second time a text comes, then found.
TEST(DocumentCacheTest, ARepeatedTextIsPreparedTwice) {
  auto executor = testing::MustCreate(kSchema, BookBindings(), Caching(16, 64 * 1024));
  auto first = executor->Prepare("{ books { id } }");
  auto second = executor->Prepare("{ books { id } }");
  EXPECT_NE(second, first);
  EXPECT_EQ(executor->Prepare("{ books { id } }"), second);
  executor->Prepare("{ books { id }}");
  // This is the second time the text without the space comes, so it is stored here as a document
  // of its own.
  EXPECT_NE(executor->Prepare("{ books { id }}"), second);  // texts compare byte for byte
  auto broken = executor->Prepare("{ books");
  EXPECT_NE(executor->Prepare("{ books"), broken);
  ASSERT_EQ(broken->errors.size(), 1u);
  EXPECT_EQ(broken->document, nullptr);
}

TEST(DocumentCacheTest, AFloodOfDistinctTextsStaysWithinTheBounds) {
  auto by_count = testing::MustCreate(kSchema, BookBindings(), Caching(8, 64 * 1024));
  for (int i = 0; i < 2000; ++i) {
    // A new alias makes each text distinct, and answering it twice gets it past the rule that a
    // first sighting is not stored, so all 2000 compete for the 8 places.
    const std::string query = "{ a" + std::to_string(i) + ": books { id } }";
    EXPECT_EQ(testing::Answer(*by_count, query), testing::Answer(*by_count, query));
    ASSERT_LE(by_count->cached_documents(), 8u);
  }
  EXPECT_EQ(by_count->cached_documents(), 8u);

  // 20,000 bytes together: documents above 2,000 bytes are never kept, and
  // equal ones fill it up to less than one of them.
  auto by_bytes = testing::MustCreate(kSchema, BookBindings(), Caching(1000, 20000));
  // The text alone is 2016 bytes, just over a tenth of the 20000 allowed.
  const std::string huge = "{ books { id " + std::string(2000, ' ') + "} }";
  EXPECT_NE(by_bytes->Prepare(huge), by_bytes->Prepare(huge));
  EXPECT_EQ(by_bytes->cached_documents(), 0u);
  size_t most = 0;
  for (int i = 0; i < 500; ++i) {
    // Counting from 1000 keeps the aliases equally long, so the documents should be of equal size
    // and the average below stands for the size of one.
    const std::string query = "{ alias" + std::to_string(1000 + i) + ": books { id title } }";
    by_bytes->Prepare(query);
    by_bytes->Prepare(query);
    ASSERT_LE(by_bytes->cached_document_bytes(), 20000u);
    if (by_bytes->cached_documents() > 0) most = std::max(most, by_bytes->cached_document_bytes() / by_bytes->cached_documents());
  }
  EXPECT_GT(by_bytes->cached_documents(), 1u);
  // If more room than one document were left, another would have fitted. This catches a cache that
  // drops more than it needs to.
  EXPECT_GE(by_bytes->cached_document_bytes(), 20000u - most);
}

// What a document holds counts, not its text alone: a short text of many
// fields holds a syntax tree many times its size.
TEST(DocumentCacheTest, ATreeLargerThanItsShareIsNeverKept) {
  // The text comes to 6003 bytes, below the 6553 that are a tenth of the bound, so only the size
  // of the tree can keep it out.
  std::string fields = "{";
  for (int i = 0; i < 2000; ++i) fields += " id";
  fields += " }";
  ASSERT_LT(fields.size(), 64u * 1024 / 10);  // the text alone would be kept
  auto executor = testing::MustCreate(R"graphql(type Query { id: ID })graphql", [] {
    struct Root {};
    Bindings bindings;
    bindings.Object<Root>("Query").Field("id", [](const Root&) { return "1"; });
    return bindings;
  }(), Caching(16, 64 * 1024));
  // Prepared four times in all, so a refusal cannot be put down to a first sighting. The small
  // query afterwards shows that the cache still takes others.
  EXPECT_NE(executor->Prepare(fields), executor->Prepare(fields));
  EXPECT_NE(executor->Prepare(fields), executor->Prepare(fields));
  EXPECT_EQ(executor->cached_documents(), 0u);
  executor->Prepare("{ id }");
  auto small = executor->Prepare("{ id }");
  EXPECT_EQ(executor->Prepare("{ id }"), small);
}

// A stream of one-off texts (a changed comment is enough) leaves the
// documents of texts that come back in place; so do validation errors.
TEST(DocumentCacheTest, OneOffTextsDoNotPushOutThoseThatComeBack) {
  auto executor = testing::MustCreate(kSchema, BookBindings(), Caching(8, 64 * 1024));
  const std::string kept = "{ books { id title } }";
  executor->Prepare(kept);
  auto document = executor->Prepare(kept);
  for (int i = 0; i < 2000; ++i) {
    // This text comes once and so is never stored, while the invalid one below comes twice and is
    // still turned away. Either kind, if stored, would soon push the kept query out of the 8
    // places.
    executor->Prepare("{ books { id } } # " + std::to_string(i));
    executor->Prepare("{ books { nothing } } # " + std::to_string(i));
    executor->Prepare("{ books { nothing } } # " + std::to_string(i));
  }
  EXPECT_EQ(executor->Prepare(kept), document);
  EXPECT_EQ(executor->cached_documents(), 1u);
}

TEST(DocumentCacheTest, TheLeastRecentlyUsedGoesFirst) {
  auto executor = testing::MustCreate(kSchema, BookBindings(), Caching(2, 64 * 1024));
  executor->Prepare("{ a: books { id } }");
  auto a = executor->Prepare("{ a: books { id } }");
  executor->Prepare("{ b: books { id } }");
  auto b = executor->Prepare("{ b: books { id } }");
  EXPECT_EQ(executor->Prepare("{ a: books { id } }"), a);  // a is now the more recent
  // At this point a was used after b, although b was stored later. Dropping by age of storage
  // would lose a instead, and the check on a below would fail.
  executor->Prepare("{ c: books { id } }");
  executor->Prepare("{ c: books { id } }");                // drops b
  EXPECT_EQ(executor->Prepare("{ a: books { id } }"), a);
  EXPECT_NE(executor->Prepare("{ b: books { id } }"), b);
  EXPECT_EQ(executor->cached_documents(), 2u);
}

}  // namespace
}  // namespace graphql
