// Writing the result tree as JSON: numbers are written as the shortest text
// that reads back as the same double, however they are found.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "graphql/execution/response.h"

namespace graphql::detail {
namespace {

std::string Written(double number) {
  ResultValue value;
  value.kind = ResultValue::kFloat;
  value.number = number;
  std::string out;
  WriteJSON(value, out);
  return out;
}

std::string Shortest(double number) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof(buffer), number).ptr);
}

TEST(ResultWriterTest, FloatsAreTheShortestText) {
  const double kCases[] = {0.25,  0.5,    0.05,   -0.75,  1000.25, 1000.5, 1e6,     1e21,    0.1 + 0.2, 1.0 / 3,
                           -1e-7, 2.675,  99.99,  1e11 + 0.25,       0x1p40 + 0.5,     0x1p39 + 0.25, 4.35,
                           0.07,  -0.0,   0.0,    123456789.01,      5e-324,           1.7976931348623157e308};
  for (double number : kCases) EXPECT_EQ(Written(number), Shortest(number)) << number;
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    // Decimals of one or two places, large and small, and their neighbours.
    double base = static_cast<double>(static_cast<int64_t>(random() % 2'000'000'000'000) - 1'000'000'000'000) / 100;
    for (double number : {base, std::nextafter(base, 0.0), std::nextafter(base, 1e300), base / 1e6}) {
      ASSERT_EQ(Written(number), Shortest(number)) << number;
    }
  }
}

}  // namespace
}  // namespace graphql::detail
