/*
 * Walks both strings in step, comparing digit runs by value and other characters as unsigned
 * bytes. The first difference decides the result; if one string runs out before any difference,
 * the shorter sorts first.
 */
#include "graphql/validation/natural_compare.h"

namespace graphql::validation {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Mirrors graphql-js's naturalCompare, including how it reads leading zeros.
int NaturalCompare(std::string_view a, std::string_view b) {
  size_t ai = 0;
  size_t bi = 0;
  while (ai < a.size() && bi < b.size()) {
    if (IsDigit(a[ai]) && IsDigit(b[bi])) {
      unsigned long long a_number = 0;
      // A leading zero ends the run at once: "01" is read as 0 and then 1, which puts "a01" before
      // "a1".
      do {
        a_number = a_number * 10 + static_cast<unsigned>(a[ai] - '0');
        ++ai;
      } while (ai < a.size() && IsDigit(a[ai]) && a_number > 0);
      unsigned long long b_number = 0;
      do {
        b_number = b_number * 10 + static_cast<unsigned>(b[bi] - '0');
        ++bi;
      } while (bi < b.size() && IsDigit(b[bi]) && b_number > 0);
      if (a_number != b_number) return a_number < b_number ? -1 : 1;
    } else {
      if (a[ai] != b[bi]) return static_cast<unsigned char>(a[ai]) < static_cast<unsigned char>(b[bi]) ? -1 : 1;
      ++ai;
      ++bi;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace graphql::validation
