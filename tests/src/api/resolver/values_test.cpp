// Output values shared by every wrapper: empty strings as null, and Int
// fields within 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "api/resolver/types/values.h"

namespace taldex::api::types {
namespace {

// The input " " comes back unchanged, so blanks are neither trimmed nor taken for null.
TEST(ValuesTest, EmptyStringsAreNull) {
  EXPECT_EQ(NullIfEmpty(""), std::nullopt);
  EXPECT_EQ(NullIfEmpty("Harbor"), "Harbor");
  EXPECT_EQ(NullIfEmpty(" "), " ") << "only the empty string means none";
}

TEST(ValuesTest, IntsOutsideThirtyTwoBitsAreErrorsNotWrongNumbers) {
  struct Case {
    int64_t value;
    bool fits;
  };
  // The cases stand on both sides of each limit: 2147483647 fits and 2147483648 does not,
  // -2147483648 fits and -2147483649 does not. The limits are widened to int64_t before the 1 is
  // added or taken away, since the same sum in 32 bits would overflow.
  const Case cases[] = {
      {0, true},
      {-1, true},
      {std::numeric_limits<int32_t>::max(), true},
      {std::numeric_limits<int32_t>::min(), true},
      {int64_t{std::numeric_limits<int32_t>::max()} + 1, false},
      {int64_t{std::numeric_limits<int32_t>::min()} - 1, false},
      {std::numeric_limits<int64_t>::max(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto converted = Int32(c.value);
    // Fatal on a mismatch, because the branches below read the value or the error and need the
    // result to be in the matching state.
    ASSERT_EQ(converted.has_value(), c.fits);
    if (c.fits) {
      EXPECT_EQ(*converted, c.value);
    } else {
      EXPECT_EQ(converted.error().message(),
                "Int cannot represent non 32-bit signed integer value: " + std::to_string(c.value));
    }
  }
}

}  // namespace
}  // namespace taldex::api::types
