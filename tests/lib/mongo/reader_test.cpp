/*
 * Checks reading values out of a document by key, by dotted path and by iteration. The tests share
 * one sample document holding a value of each type they read, and compare successful reads with it
 * as well as the exact errors for absent keys and unsuitable types. Everything is built in memory,
 * without a database.
 */
#include <gtest/gtest.h>

#include "mongo/builder.h"
#include "mongo/error.h"

namespace mongo {
namespace {

// The order in which keys are added is checked by the iteration test, so a new key here needs a
// matching entry there.
Doc Sample() {
  Builder b;
  b.Str("s", "text").Bool("b", true).Int32("i32", 7).Int64("i64", 5000000000LL).Double("d", 1.5);
  b.Time("t", base::FromUnixMillis(1520164800123)).Null("n");
  b.Strings("list", std::vector<std::string>{"a", "b"});
  // The integer makes this list unfit for GetStrings. Int(1) is stored as int32, which is the type
  // the error text names.
  b.Array("mixed", [](ArrayBuilder& a) { a.Str("a").Int(1); });
  b.Doc("sub", [](Builder& s) { s.Str("inner", "deep").Array("arr", [](ArrayBuilder& a) { a.Str("zero"); }); });
  return std::move(b).Build();
}

TEST(Reader, ReadsEachType) {
  Doc doc = Sample();
  DocView v = doc;
  EXPECT_EQ(v.GetString("s").value(), "text");
  EXPECT_EQ(v.GetBool("b").value(), true);
  EXPECT_EQ(v.GetInt("i32").value(), 7);
  EXPECT_EQ(v.GetInt("i64").value(), 5000000000LL);
  EXPECT_EQ(v.GetDouble("d").value(), 1.5);
  // An int32 can be read as a double, but not the other way round: GetInt on "d" is a wrong type
  // even though both are numbers.
  EXPECT_EQ(v.GetDouble("i32").value(), 7.0);
  EXPECT_EQ(base::ToUnixMillis(v.GetTime("t").value()), 1520164800123);
  EXPECT_EQ(v.GetStrings("list").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(v.GetDoc("sub")->GetString("inner").value(), "deep");
  // Array elements are keyed by their position, so "1" is the second one. Paths use the same rule,
  // as in "sub.arr.0".
  EXPECT_EQ(v.GetArray("list")->GetString("1").value(), "b");
  EXPECT_EQ(v.FindPath("sub.inner")->AsString().value(), "deep");
  EXPECT_EQ(v.FindPath("sub.arr.0")->AsString().value(), "zero");
  EXPECT_FALSE(v.FindPath("sub.none"));
  // A key holding null is present: Has is true for it and false for an absent key.
  EXPECT_TRUE(v.Find("n")->IsNull());
  EXPECT_TRUE(v.Has("n"));
  EXPECT_FALSE(v.Has("absent"));
}

TEST(Reader, MissingKeyAndWrongTypeAreDistinct) {
  Doc doc = Sample();
  DocView v = doc;
  struct Case {
    // Held by value, because the result it is taken from is a temporary that is gone once the
    // table is built.
    base::Error error;
    const base::ErrorKind* kind;
    const char* text;
  };
  const Case cases[] = {
      {v.GetString("absent").error(), &kMissingKey, "missing key \"absent\""},
      {v.GetInt("s").error(), &kWrongType, "key \"s\" holds string, not integer"},
      {v.GetInt("d").error(), &kWrongType, "key \"d\" holds double, not integer"},
      {v.GetString("n").error(), &kWrongType, "key \"n\" holds null, not string"},
      {v.GetTime("i64").error(), &kWrongType, "key \"i64\" holds int64, not date"},
      {v.GetBool("i32").error(), &kWrongType, "key \"i32\" holds int32, not bool"},
      {v.GetDoc("list").error(), &kWrongType, "key \"list\" holds array, not document"},
      {v.GetArray("sub").error(), &kWrongType, "key \"sub\" holds document, not array"},
      {v.GetStrings("mixed").error(), &kWrongType, "key \"mixed\" holds an array with int32, not only strings"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.error.Is(*c.kind)) << c.text;
    // The whole text is compared, so rewording a message means changing the table.
    EXPECT_EQ(c.error.message(), c.text);
  }
}

TEST(Reader, OptionalAndFallbackReads) {
  Doc doc = Sample();
  DocView v = doc;
  EXPECT_EQ(v.GetOptional<std::string>("absent").value(), std::nullopt);
  // Null reads like an absent key here and gives no value, whereas a plain GetString on it is a
  // wrong type. GetOr treats null the same way and returns the fallback, but both still report a
  // value of another type as an error.
  EXPECT_EQ(v.GetOptional<std::string>("n").value(), std::nullopt);
  EXPECT_EQ(v.GetOptional<int64_t>("i32").value(), 7);
  EXPECT_TRUE(v.GetOptional<int64_t>("s").error().Is(kWrongType));
  EXPECT_EQ(v.GetOr<std::string>("absent", ""), "");
  EXPECT_EQ(v.GetOr<bool>("n", false), false);
  EXPECT_EQ(v.GetOr<std::vector<std::string>>("list", {}).value().size(), 2u);
  EXPECT_TRUE(v.GetOr<base::Time>("absent", base::Time{})->IsZero());
  EXPECT_TRUE(v.GetOr<bool>("s", false).error().Is(kWrongType));
}

TEST(Reader, IteratesInOrder) {
  Doc doc = Sample();
  std::vector<std::string> keys;
  for (Element e : doc.view()) keys.emplace_back(e.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"s", "b", "i32", "i64", "d", "t", "n", "list", "mixed", "sub"}));
  // A default-constructed view has no elements, so the loop body must not run and the sum stays 0.
  int count = 0;
  for (Element e : DocView()) count += static_cast<int>(e.key().size());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(DocView().empty());
}

}  // namespace
}  // namespace mongo
