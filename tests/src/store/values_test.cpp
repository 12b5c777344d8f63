// The stored-value rules, checked on what the database gives back.
#include <gtest/gtest.h>

#include "mongo/builder.h"
#include "support/db_fixture.h"

namespace taldex::store {
namespace {

class ValuesTest : public testing::DbTest {
 protected:
  std::string DbPrefix() const override { return "values"; }
};

TEST_F(ValuesTest, StoredTypesAsReadBack) {
  // 14:00 at +02:00 is 12:00 UTC. BSON dates count whole milliseconds, so .123456789 is stored as
  // .123 and the rest is lost.
  const base::Time noon = *base::ParseRFC3339("2018-03-04T14:00:00.123456789+02:00");
  const std::vector<std::string> none;
  // Int chooses the width by value: 5 fits 32 bits, but 5000000000 is above 2147483647 and becomes
  // 64 bits wide. Int64 keeps 64 bits even for 5. An absent optional is written as null, whereas
  // kOmit leaves the field out altogether.
  mongo::Builder b;
  b.Str("_id", "r1")
      .Int("small", 5)
      .Int("large", 5000000000LL)
      .Int64("size", 5)
      .Time("date", noon)
      .Time("zero", base::Time{})
      .Strings("empty", none)
      .Optional("absent", std::optional<std::string>())
      .Doc("nested", [](mongo::Builder& n) { n.Bool("flag", true); })
      .Str("omitted", "", mongo::Empty::kOmit);
  auto records = db().GetCollection("values");
  ASSERT_TRUE(records.InsertOne(std::move(b).Build()));
  auto stored = records.FindOne(mongo::Filter("_id", "r1"));
  ASSERT_TRUE(stored) << stored.error().message();
  const mongo::DocView v = *stored;

  struct Case {
    const char* key;
    bson_type_t type;
  };
  const Case cases[] = {
      {"small", BSON_TYPE_INT32},   {"large", BSON_TYPE_INT64},     {"size", BSON_TYPE_INT64},
      {"date", BSON_TYPE_DATE_TIME}, {"zero", BSON_TYPE_DATE_TIME}, {"empty", BSON_TYPE_ARRAY},
      {"absent", BSON_TYPE_NULL},   {"nested", BSON_TYPE_DOCUMENT},
  };
  for (const auto& c : cases) {
    auto element = v.Find(c.key);
    ASSERT_TRUE(element) << c.key;
    // The raw BSON type is checked because the getters hide it: GetInt reads both the 32-bit and
    // the 64-bit field.
    EXPECT_EQ(bson_iter_type(&element->iter()), c.type) << c.key;
  }
  EXPECT_EQ(bson_iter_date_time(&v.Find("date")->iter()), 1520164800123);
  EXPECT_EQ(base::FormatRFC3339(v.GetTime("date").value()), "2018-03-04T12:00:00.123Z");
  // The zero time is stored as a real date, the first of January of year 1, counted in
  // milliseconds before 1970. Reading it back gives a time that is zero again.
  EXPECT_EQ(bson_iter_date_time(&v.Find("zero")->iter()), -62135596800000);
  EXPECT_TRUE(v.GetTime("zero")->IsZero());
  EXPECT_EQ(v.GetInt("small").value(), 5);
  EXPECT_EQ(v.GetInt("large").value(), 5000000000LL);
  EXPECT_FALSE(v.Has("omitted"));
  std::vector<std::string> keys;
  for (mongo::Element e : v) keys.emplace_back(e.key());
  // BSON keeps fields in the order they were appended, and this also proves that no additional
  // field was written.
  EXPECT_EQ(keys, (std::vector<std::string>{"_id", "small", "large", "size", "date", "zero", "empty", "absent", "nested"}))
      << "fields in the order written";
}

}  // namespace
}  // namespace taldex::store
