/*
 * Checks how a field reader copies document values into members and keeps its outcome in one
 * status. A table of cases runs required and optional reads over one small record, and separate
 * tests cover the member types, key lookup out of stored order and stopping at the first failure.
 * The documents are built in memory, so no database is needed.
 */
#include "mongo/fields.h"

#include <gtest/gtest.h>

#include <ostream>

#include "mongo/builder.h"
#include "mongo/error.h"

namespace mongo {
namespace {

// {s: "text", i: 7, n: null}
Doc Record() {
  Builder b;
  b.Str("s", "text").Int32("i", 7).Null("n");
  return std::move(b).Build();
}

// One read of one key from Record, with the error kind and the member value it must leave behind.
struct FieldCase {
  const char* name;
  const char* key;
  bool required;
  const base::ErrorKind* error;  // null: the read succeeds
  std::string value;             // the member afterwards
};

// googletest finds this through the parameter's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class FieldReaderTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldReaderTest, ReadsOrFailsWithTheKeysError) {
  const FieldCase& c = GetParam();
  const Doc doc = Record();
  // A marker that tells an untouched member from an emptied one: a failed read leaves "before",
  // while an optional read of an absent or null key writes an empty string.
  std::string member = "before";
  FieldReader read(doc);
  if (c.required) {
    read.Required(c.key, member);
  } else {
    read.Optional(c.key, member);
  }
  if (c.error == nullptr) {
    EXPECT_TRUE(read.status().has_value()) << read.status().error().message();
  } else {
    ASSERT_FALSE(read.status().has_value());
    EXPECT_TRUE(read.status().error().Is(*c.error)) << read.status().error().message();
    // The message must name the key, so a failure can be traced to its field.
    EXPECT_NE(read.status().error().message().find(c.key), std::string::npos) << read.status().error().message();
  }
  EXPECT_EQ(member, c.value);
}

// Null counts as a wrong type for a required key and as absent for an optional one. Optional does
// not forgive a value of another type: "i" fails either way. The case names become part of the
// test names, so they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldReaderTest,
    ::testing::Values(FieldCase{"required_present", "s", true, nullptr, "text"},
                      FieldCase{"required_absent", "absent", true, &kMissingKey, "before"},
                      FieldCase{"required_null", "n", true, &kWrongType, "before"},
                      FieldCase{"required_wrong_type", "i", true, &kWrongType, "before"},
                      FieldCase{"optional_present", "s", false, nullptr, "text"},
                      FieldCase{"optional_absent_reads_empty", "absent", false, nullptr, ""},
                      FieldCase{"optional_null_reads_empty", "n", false, nullptr, ""},
                      FieldCase{"optional_wrong_type", "i", false, &kWrongType, "before"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldReader, ReadsEveryMemberType) {
  Builder b;
  // 5000000000 does not fit in 32 bits, so the value survives only if the whole int64 is carried
  // through.
  b.Str("s", "x").Bool("b", true).Int64("i", 5000000000LL).Double("d", 1.5);
  b.Time("t", base::FromUnixMillis(1520164800123)).Strings("l", std::vector<std::string>{"a", "b"});
  const Doc doc = std::move(b).Build();
  std::string s;
  bool flag = false;
  int64_t i = 0;
  double d = 0;
  base::Time t;
  std::vector<std::string> l;
  FieldReader read(doc);
  read.Required("s", s).Required("b", flag).Required("i", i).Required("d", d).Required("t", t).Required("l", l);
  ASSERT_TRUE(read.status().has_value()) << read.status().error().message();
  EXPECT_EQ(s, "x");
  EXPECT_TRUE(flag);
  EXPECT_EQ(i, 5000000000LL);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(base::ToUnixMillis(t), 1520164800123);
  EXPECT_EQ(l, (std::vector<std::string>{"a", "b"}));
}

TEST(FieldReader, ReadsKeysInAnyOrderAndTheFirstOfARepeatedKey) {
  // More keys than the reader indexes up front, a key repeated inside and
  // beyond that part, read out of their stored order.
  Builder b;
  // Writes k0 to k23; with the three keys added next the document has 27 elements, and the second
  // copies of k3 and k20 come after all the first ones.
  for (int i = 0; i < 24; ++i) b.Str("k" + std::to_string(i), "v" + std::to_string(i));
  b.Str("k3", "later").Str("k20", "later").Str("tail", "end");
  const Doc doc = std::move(b).Build();
  std::string tail, k20, k3, k0, k23, absent = "before";
  FieldReader read(doc);
  read.Required("tail", tail).Required("k20", k20).Required("k3", k3).Required("k0", k0).Required("k23", k23);
  read.Optional("absent", absent);
  ASSERT_TRUE(read.status().has_value()) << read.status().error().message();
  EXPECT_EQ(tail, "end");
  EXPECT_EQ(k20, "v20") << "the first of a repeated key, as DocView::Find reads it";
  EXPECT_EQ(k3, "v3");
  EXPECT_EQ(k0, "v0");
  EXPECT_EQ(k23, "v23");
  EXPECT_EQ(absent, "");
  std::string missing;
  // k24 is one past the last generated key, so even a search through the whole document must end
  // in a missing-key error.
  FieldReader again(doc);
  again.Required("k24", missing);
  ASSERT_FALSE(again.status().has_value());
  EXPECT_TRUE(again.status().error().Is(kMissingKey));
  EXPECT_EQ(again.status().error().message(), "missing key \"k24\"");
}

TEST(FieldReader, StopsAtTheFirstFailingKey) {
  const Doc doc = Record();
  std::string first = "before", after = "before";
  int64_t wrong = 0;
  FieldReader read(doc);
  // The first read fails, so the next two do nothing. Reading the string "s" into an integer would
  // be a wrong type, yet the status still holds the missing key, and after keeps its marker
  // although "s" exists.
  read.Required("absent", first).Optional("s", wrong).Required("s", after);
  ASSERT_FALSE(read.status().has_value());
  EXPECT_TRUE(read.status().error().Is(kMissingKey));
  EXPECT_NE(read.status().error().message().find("absent"), std::string::npos);
  EXPECT_EQ(first, "before");
  EXPECT_EQ(after, "before");  // later keys are not read
}

}  // namespace
}  // namespace mongo
