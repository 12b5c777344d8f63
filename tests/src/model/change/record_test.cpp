// The stored layout of a change and of its details, without a database.
#include "model/change/record.h"

#include <gtest/gtest.h>

#include "mongo/builder.h"
#include "mongo/error.h"

namespace taldex::change {
namespace {

// Keeps the order of the document, which the layout checks compare along with the names.
std::vector<std::string> Keys(mongo::DocView doc) {
  std::vector<std::string> keys;
  for (mongo::Element element : doc) keys.emplace_back(element.key());
  return keys;
}

// Writes each change to a document and reads it back. Fields left out on writing must return as
// empty values, or the comparison with the original would fail.
TEST(ChangeRecord, StoredKeysInOrderLeavingOutEmptyOnes) {
  struct Case {
    const char* name;
    std::string author, objectID;
    Data data;
    std::vector<std::string> keys;
  };
  // The last two cases differ in presence: Data() means no data and leaves the key out, whereas a
  // Data built from an empty field list is present and stored as an empty document.
  const Case cases[] = {
      {"everything", "alice", "#redrock", Data{{"logged", false}},
       {"_id", "time", "model", "op", "author", "objectId", "data"}},
      {"no author", "", "#redrock", Data{{"logged", false}}, {"_id", "time", "model", "op", "objectId", "data"}},
      {"no object", "alice", "", Data{{"logged", false}}, {"_id", "time", "model", "op", "author", "data"}},
      {"no data", "alice", "#redrock", Data(), {"_id", "time", "model", "op", "author", "objectId"}},
      {"empty data document is still data", "", "", Data(std::vector<Data::Field>{}),
       {"_id", "time", "model", "op", "data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A whole number of milliseconds, because finer digits would be lost in the stored date and
    // the change read back would no longer be equal.
    Change change{.ID = 1, .Time = base::FromUnixMillis(1000), .Model = "Channel", .Op = "add",
                  .Author = c.author, .ObjectID = c.objectID, .Data = c.data};
    mongo::Doc doc = ToDocument(change);
    EXPECT_EQ(Keys(doc), c.keys);
    auto back = FromDocument(doc);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, change);
  }
}

TEST(ChangeRecord, StoredValueTypes) {
  // Has an offset and nine fractional digits on purpose: 15:07 at +01:00 is 14:07 in UTC, and
  // .123456789 is stored as .123.
  auto time = base::ParseRFC3339("2018-03-03T15:07:00.123456789+01:00");
  ASSERT_TRUE(time);
  struct Case {
    int64_t id;
    mongo::Type id_type;
  };
  // An ID is stored in the smallest integer type that holds it: 5 fits into 32 bits, while
  // 5000000000 exceeds their maximum of 2147483647 and needs 64. Reading has to accept both types.
  for (Case c : {Case{5, mongo::Type::kInt32}, Case{5000000000, mongo::Type::kInt64}}) {
    Change change{.ID = c.id, .Time = *time, .Model = "Post", .Op = "add"};
    mongo::Doc doc = ToDocument(change);
    EXPECT_EQ(doc.view().Find("_id")->type(), c.id_type) << c.id;
    EXPECT_EQ(doc.view().Find("time")->type(), mongo::Type::kDateTime);
    auto back = FromDocument(doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ID, c.id);
    // Milliseconds in UTC, the rest cut off.
    EXPECT_EQ(base::FormatRFC3339(back->Time), "2018-03-03T14:07:00.123Z");
  }
}

// An optional without a value is stored as null under its key and not dropped, so a reader can
// tell a field that was not given from one that does not exist.
TEST(ChangeRecord, DataKeepsNamedValuesAndNulls) {
  std::optional<std::string> location;  // not given
  std::optional<std::string> event = "Harvest";
  Data data{{"logged", false}, {"hub", true},     {"location", location}, {"event", event},
            {"count", 3},      {"big", 5000000000LL}, {"nicks", std::vector<std::string>{"a", "b"}},
            {"none", nullptr}};
  EXPECT_TRUE(data.present());
  // Fields keep the order in which they were written down, and the null ones hold their places.
  EXPECT_EQ(Keys(data.doc()), (std::vector<std::string>{"logged", "hub", "location", "event", "count", "big",
                                                        "nicks", "none"}));
  EXPECT_TRUE(data.doc().Find("location")->IsNull());
  EXPECT_TRUE(data.doc().Find("none")->IsNull());
  EXPECT_EQ(*data.doc().GetString("event"), "Harvest");
  EXPECT_EQ(data.doc().Find("count")->type(), mongo::Type::kInt32);
  EXPECT_EQ(data.doc().Find("big")->type(), mongo::Type::kInt64);
  EXPECT_EQ(*data.doc().GetStrings("nicks"), (std::vector<std::string>{"a", "b"}));

  Data copy = data;
  EXPECT_EQ(copy, data);
  EXPECT_NE(data, (Data{{"logged", true}}));
  // Data that is absent equals other absent data but not data with fields, and its JSON text is
  // empty.
  EXPECT_NE(data, Data());
  EXPECT_EQ(Data(), Data());
  EXPECT_FALSE(Data().present());
  EXPECT_EQ(Data().ToJson(), "");
}

// Reading is lenient about the data field alone. A string there stays available through value(),
// while doc() gives an empty document instead of failing. A stored null reads the same as a
// missing key.
TEST(ChangeRecord, ReadsAnyStoredData) {
  // Records written by others may hold a non-document value or a null.
  mongo::Builder builder;
  builder.Int("_id", 3).Time("time", base::FromUnixMillis(0)).Str("model", "Log").Str("op", "edit").Str("data", "x");
  auto with_string = FromDocument(std::move(builder).Build());
  ASSERT_TRUE(with_string) << with_string.error().message();
  ASSERT_TRUE(with_string->Data.present());
  EXPECT_EQ(with_string->Data.value()->type(), mongo::Type::kString);
  EXPECT_TRUE(with_string->Data.doc().empty());

  mongo::Builder null_data;
  null_data.Int("_id", 3).Time("time", base::FromUnixMillis(0)).Str("model", "Log").Str("op", "edit").Null("data");
  auto with_null = FromDocument(std::move(null_data).Build());
  ASSERT_TRUE(with_null);
  EXPECT_FALSE(with_null->Data.present());
}

TEST(ChangeRecord, UnreadableDocumentsNameTheKey) {
  mongo::Builder builder;
  // The other fields are valid, so the wrong type of _id is the one possible cause of the failure.
  builder.Str("_id", "one").Time("time", base::FromUnixMillis(0)).Str("model", "Log").Str("op", "edit");
  auto read = FromDocument(std::move(builder).Build());
  ASSERT_FALSE(read);
  // The error keeps its kind for callers that test it and also names the key in its text for
  // whoever has to find the bad record.
  EXPECT_TRUE(read.error().Is(mongo::kWrongType));
  EXPECT_NE(read.error().message().find("_id"), std::string::npos) << read.error().message();
}

}  // namespace
}  // namespace taldex::change
