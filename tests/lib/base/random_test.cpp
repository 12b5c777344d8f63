/*
 * Checks the text encodings against fixed values, and the random sources by length, alphabet and
 * difference.
 */
#include "base/random.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Random, HexAndBase36) {
  // The length is given because the leading zero byte would otherwise end the string.
  EXPECT_EQ(HexLower(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(Base36(0), "0");
  EXPECT_EQ(Base36(35), "z");
  EXPECT_EQ(Base36(36), "10");
  EXPECT_EQ(Base36(UINT64_MAX), "3w5e11264sgsf");
}

TEST(Random, SecureSourceLengthsAndAlphabet) {
  auto bytes = SecureRandomBytes(32);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 32u);
  auto text = RandomBase36(22);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 22u);
  EXPECT_EQ(text->find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  // Two draws match by chance once in 36^22.
  EXPECT_NE(*RandomBase36(22), *text);
}

}  // namespace
}  // namespace base
