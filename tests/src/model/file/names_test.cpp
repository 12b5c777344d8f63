/*
 * Pins down three functions: the type check, the default name made from a time, and the identifier
 * made from a time. The first two run tables of inputs against exact results. The third draws many
 * identifiers for one instant, so that only the part after the time can tell them apart.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/random.h"
#include "model/file/file.h"

namespace taldex::file {
namespace {

TEST(FileTypeTest, OnlyTheAllowedTypesPassExactly) {
  struct Case {
    std::string type;
    bool allowed;
  };
  const Case cases[] = {
      {"image/jpeg", true},        {"image/png", true},         {"image/gif", true},
      {"text/plain", true},        {"application/json", true},  {"", false},
      {"application/pdf", false},  {"binary/octet-stream", false}, {"video/mp4", false},
      {"audio/mp3", false},        {"IMAGE/PNG", false},        {"image/png; charset=x", false},
      {"text/plain; charset=utf-8", false}, {" image/png", false}, {"image/webp", false},
  };
  for (const Case& c : cases) {
    auto checked = CheckType(c.type);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.type;
    // An accepted type carries no error to read, so the checks below run for refused types only.
    if (c.allowed) continue;
    EXPECT_TRUE(checked.error().Is(kTypeNotAllowed)) << c.type;
    EXPECT_EQ(checked.error().message(), "File type not allowed:" + c.type);
  }
}

TEST(FileNameTest, DefaultNameIsTheUTCTime) {
  struct Case {
    const char* at;
    const char* name;
  };
  // The offset is applied before formatting: 23:59:59-01:00 on 31 December is 00:59:59 UTC a day
  // later, so day, month and year all change. Fractions are cut, so .999 stays in second 12.
  const Case cases[] = {
      {"2018-03-04T20:05:12.999Z", "Unnamed file (Mar 04 2018 20:05:12 UTC)"},
      {"2018-03-05T01:05:12+05:00", "Unnamed file (Mar 04 2018 20:05:12 UTC)"},  // shown in UTC
      {"2021-12-31T23:59:59-01:00", "Unnamed file (Jan 01 2022 00:59:59 UTC)"},
      {"0999-07-09T08:00:00Z", "Unnamed file (Jul 09 0999 08:00:00 UTC)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultName(base::ParseRFC3339(c.at).value()), c.name) << c.at;
}

TEST(FileIDTest, IDsAre32CharactersStartingWithTheTime) {
  const base::Time now = base::ParseRFC3339("2018-03-04T20:05:12.123456789Z").value();
  const std::string time_part = "F" + base::Base36(static_cast<uint64_t>(base::ToUnixNanos(now)));
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto id = makeFileID(now);
    ASSERT_TRUE(id) << id.error().message();
    ASSERT_EQ(id->size(), 32u) << *id;
    ASSERT_TRUE(id->starts_with(time_part)) << *id;
    // The leading F is a capital and would fail this test, so the loop starts after it.
    for (char c : id->substr(1)) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << *id;
    seen.insert(*id);
  }
  // A repeated identifier would be swallowed by the set and leave fewer than 100.
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(makeFileID(base::Now()).value().size(), 32u);
}

}  // namespace
}  // namespace taldex::file
