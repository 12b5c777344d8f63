/*
 * Builds BSON documents and reads them back, to pin down which types, values and field order end
 * up stored. A Builder gathers fields through chained calls, and Build, called on an rvalue, hands
 * them over as a Doc that owns them. The tests look at it through a DocView: as JSON where shape
 * and order matter, and by libbson's iterator where the JSON would hide the stored type. The last
 * test turns to the names that indexes get by default.
 */
#include "mongo/builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "mongo/index.h"

namespace mongo {
namespace {

// Gives the stored type, which GetInt hides by reading both widths. A missing key gives
// BSON_TYPE_EOD, so it shows up as a mismatch.
bson_type_t RawType(DocView view, const char* key) {
  auto element = view.Find(key);
  return element ? bson_iter_type(&element->iter()) : BSON_TYPE_EOD;
}

// Int chooses the width by value: 2147483647 is stored in 32 bits, 2147483648 in 64. Int64 keeps
// 64 bits even for 5.
TEST(Builder, IntegersAre32BitWhenTheyFitElse64Bit) {
  struct Case {
    int64_t value;
    // Selects Int64 over Int in the loop below.
    bool declared_64;
    bson_type_t stored;
  };
  const Case cases[] = {
      {5, false, BSON_TYPE_INT32},
      {0, false, BSON_TYPE_INT32},
      {2147483647, false, BSON_TYPE_INT32},
      {-2147483648LL, false, BSON_TYPE_INT32},
      {2147483648LL, false, BSON_TYPE_INT64},
      {-2147483649LL, false, BSON_TYPE_INT64},
      {5000000000LL, false, BSON_TYPE_INT64},
      {5, true, BSON_TYPE_INT64},  // a field declared 64-bit, such as a file size
      {0, true, BSON_TYPE_INT64},
  };
  for (const auto& c : cases) {
    Builder b;
    if (c.declared_64) {
      b.Int64("n", c.value);
    } else {
      b.Int("n", c.value);
    }
    Doc doc = std::move(b).Build();
    EXPECT_EQ(RawType(doc, "n"), c.stored) << c.value;
    EXPECT_EQ(doc.view().GetInt("n").value(), c.value);
  }
}

// Sub-millisecond digits are floored, not cut towards zero. 1969-12-31T23:59:59.9995Z is half a
// millisecond before the epoch and becomes -1; cutting towards zero would give 0.
TEST(Builder, TimesAreUtcMillisecondsCutOff) {
  struct Case {
    const char* text;
    int64_t millis;
  };
  const Case cases[] = {
      {"2018-03-04T12:00:00.123456789Z", 1520164800123},
      {"2018-03-04T14:00:00.123456789+02:00", 1520164800123},  // same instant, another zone
      {"2018-03-04T06:30:00.123999999-05:30", 1520164800123},  // cut off, never rounded up
      {"1969-12-31T23:59:59.9995Z", -1},                       // before the epoch: towards the past
      {"0001-01-01T00:00:00Z", -62135596800000},               // the zero time
  };
  for (const auto& c : cases) {
    auto t = base::ParseRFC3339(c.text);
    ASSERT_TRUE(t) << c.text;
    Builder b;
    b.Time("date", *t);
    Doc doc = std::move(b).Build();
    auto element = doc.view().Find("date");
    ASSERT_TRUE(element);
    // Checked first because libbson's date getter returns 0 for an element of another type.
    ASSERT_EQ(bson_iter_type(&element->iter()), BSON_TYPE_DATE_TIME);
    EXPECT_EQ(bson_iter_date_time(&element->iter()), c.millis) << c.text;
    auto back = doc.view().GetTime("date");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->offset, 0) << "read back in UTC";
    EXPECT_EQ(base::ToUnixMillis(*back), c.millis);
  }
  // Without Empty::kOmit the zero time is written as a real date and is still recognised as zero
  // when read.
  Builder zero;
  zero.Time("date", base::Time{});
  EXPECT_TRUE(std::move(zero).Build().view().GetTime("date")->IsZero());
  auto noon = std::move(Builder().Time("t", *base::ParseRFC3339("2018-03-04T14:00:00.123456789+02:00"))).Build();
  EXPECT_EQ(base::FormatRFC3339(*noon.view().GetTime("t")), "2018-03-04T12:00:00.123Z");
}

// Each type comes as a pair, one empty value and one set, both with kOmit; only the set one may
// appear.
TEST(Builder, OmitEmptyLeavesOutOnlyEmptyValues) {
  const std::vector<std::string> none, some{"a"};
  const base::Time set = *base::ParseRFC3339("2020-01-01T00:00:00Z");
  Builder b;
  b.Str("s0", "", Empty::kOmit).Str("s1", "x", Empty::kOmit);
  b.Bool("b0", false, Empty::kOmit).Bool("b1", true, Empty::kOmit);
  b.Int("i0", 0, Empty::kOmit).Int("i1", 7, Empty::kOmit);
  b.Int64("l0", 0, Empty::kOmit).Int64("l1", 7, Empty::kOmit);
  b.Time("t0", base::Time{}, Empty::kOmit).Time("t1", set, Empty::kOmit);
  b.Strings("a0", none, Empty::kOmit).Strings("a1", some, Empty::kOmit);
  // Without the flag, an empty string and an empty list are written as they are.
  b.Str("kept", "").Strings("kept_list", none);
  Doc doc = std::move(b).Build();
  EXPECT_EQ(doc.view().ToJson(),
            R"({ "s1" : "x", "b1" : true, "i1" : 7, "l1" : 7, "t1" : { "$date" : "2020-01-01T00:00:00Z" }, )"
            R"("a1" : [ "a" ], "kept" : "", "kept_list" : [  ] })");
}

// An absent optional still writes its field, as null, unlike kOmit, which leaves the field out.
TEST(Builder, AbsentOptionalIsNullAndFieldsKeepTheirOrder) {
  Builder b;
  b.Optional("name", std::optional<std::string>("Anna"))
      .Optional("age", std::optional<int64_t>())
      .Optional("when", std::optional<base::Time>())
      .Optional("nicks", std::optional<std::vector<std::string>>(std::vector<std::string>{"a", "b"}))
      .Null("other");
  EXPECT_EQ(std::move(b).Build().view().ToJson(),
            R"({ "name" : "Anna", "age" : null, "when" : null, "nicks" : [ "a", "b" ], "other" : null })");
}

// An empty list keeps its condition as an empty $in, which matches no document; dropping it would
// widen the query to all of them.
TEST(Builder, InMatchesAnyOfTheValues) {
  Builder b;
  b.In("logId", std::vector<std::string>{"L1", "abc"}).In("kind", std::vector<std::string>{});
  EXPECT_EQ(std::move(b).Build().view().ToJson(), R"({ "logId" : { "$in" : [ "L1", "abc" ] }, "kind" : { "$in" : [  ] } })");
}

// The callback form allows elements of mixed types. "$gt" stands here as a value, so it stays a
// string.
TEST(Builder, InOfOtherValuesTakesThemFromItsArray) {
  Builder b;
  b.In("tags", [](ArrayBuilder& tags) {
     tags.Doc([](Builder& tag) { tag.Str("kind", "Event").Str("name", "$gt"); }).Int(7);
   }).In("none", [](ArrayBuilder&) {});
  EXPECT_EQ(std::move(b).Build().view().ToJson(),
            R"({ "tags" : { "$in" : [ { "kind" : "Event", "name" : "$gt" }, 7 ] }, "none" : { "$in" : [  ] } })");
}

// Sub-documents and arrays are filled inside callbacks, and the caller has no closing call to
// forget. "after" lands at the top level, which shows that both were closed.
TEST(Builder, NestingIsClosedByConstruction) {
  Builder b;
  b.Doc("$set", [](Builder& set) {
     set.Str("name", "x").Doc("inner", [](Builder& inner) { inner.Int("n", 1); });
   })
      .Array("$each", [](ArrayBuilder& array) {
        array.Str("a").Int(5000000000LL).Null().Doc([](Builder& d) { d.Bool("ok", true); }).Array([](ArrayBuilder& a) {
          a.Int(1);
        });
      })
      .Str("after", "y");
  Doc doc = std::move(b).Build();
  EXPECT_EQ(doc.view().ToJson(),
            R"({ "$set" : { "name" : "x", "inner" : { "n" : 1 } }, )"
            R"("$each" : [ "a", 5000000000, null, { "ok" : true }, [ 1 ] ], "after" : "y" })");
}

TEST(Builder, ClientTextStaysAValue) {
  // Text that looks like JSON or an operator is stored as the string it is.
  const std::string hostile = R"({"$ne": ""})";
  Doc filter = Filter("name", hostile);
  EXPECT_EQ(filter.view().GetString("name").value(), hostile);
  EXPECT_EQ(filter.view().ToJson(), R"({ "name" : "{\"$ne\": \"\"}" })");
  // The key is written just as passed, and the value's type is still a string.
  Doc keyed = Filter("$where", "1");  // keys come from code, values never become operators
  EXPECT_EQ(RawType(keyed, "$where"), BSON_TYPE_UTF8);
}

// Value copies an element with its type: the 5 stays 64-bit, where Int would have stored 32. Whole
// documents nest both as fields and as array elements.
TEST(Builder, CopiesValuesAndDocuments) {
  Doc source = std::move(Builder().Int64("size", 5).Strings("tags", std::vector<std::string>{"t"})).Build();
  Builder b;
  b.Value("size", *source.view().Find("size")).Doc("whole", source);
  b.Array("list", [&](ArrayBuilder& a) { a.Value(*source.view().Find("tags")).Doc(source); });
  Doc doc = std::move(b).Build();
  EXPECT_EQ(RawType(doc, "size"), BSON_TYPE_INT64);
  // Views compare by content, so the nested copy equals its source.
  EXPECT_EQ(doc.view().GetDoc("whole").value(), source.view());
  EXPECT_EQ(doc.view().ToJson(),
            R"({ "size" : 5, "whole" : { "size" : 5, "tags" : [ "t" ] }, )"
            R"("list" : [ [ "t" ], { "size" : 5, "tags" : [ "t" ] } ] })");
}

// A copy has its own bson_t with equal content, while a move hands the content over and leaves the
// source empty.
TEST(Doc, MoveAndDeepCopy) {
  Doc a = Filter("k", "v");
  Doc copy = a.Copy();
  EXPECT_NE(copy.bson(), a.bson());
  EXPECT_EQ(copy.view(), a.view());
  Doc moved = std::move(a);
  EXPECT_EQ(moved.view(), copy.view());
  EXPECT_TRUE(a.view().empty());  // NOLINT(bugprone-use-after-move): a moved-from Doc is empty
  // Assigning over a filled Doc replaces its content.
  moved = Doc();
  EXPECT_TRUE(moved.view().empty());
  Builder b;
  b.Str("x", "1");
  Doc first = std::move(b).Build();
  EXPECT_TRUE(b.view().empty()) << "a builder is empty after Build";
  EXPECT_FALSE(first.view().empty());
}

// A name joins each key with its direction, or with "text" in a text index: {"position", -1} gives
// "position_-1". Dots in a key stay, an expiry adds nothing, and Named replaces the whole.
TEST(Index, DefaultNamesAreTheServers) {
  struct Case {
    Index index;
    const char* name;
  };
  const Case cases[] = {
      {Index({"name"}), "name_1"},
      {Index({"channel", "open"}), "channel_1_open_1"},
      {Index({{"position", -1}}), "position_-1"},
      {Index({"channel", "title", "posts.text"}).Text(), "channel_text_title_text_posts.text_text"},
      {Index({"date"}).ExpireAfterSeconds(1209600), "date_1"},
      {Index({"date"}).Named("expiry"), "expiry"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.index.EffectiveName(), c.name);
}

}  // namespace
}  // namespace mongo
