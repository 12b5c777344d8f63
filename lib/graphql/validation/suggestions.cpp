/*
 * Finds the names closest to a mistyped one and words them as a hint. SuggestionList derives a
 * distance limit from the input's length, measures the options with LexicalDistance, and sorts the
 * survivors by distance and then by NaturalCompare. It returns all survivors; DidYouMean is what
 * cuts the list to kMaxSuggestions, so the closest must already be in front when it is called. The
 * functions keep no state between calls.
 */
#include "graphql/validation/suggestions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace graphql::validation {
namespace {

constexpr size_t kMaxSuggestions = 5;

std::string Lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, and a plain char may be negative
  // for non-ASCII bytes, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Optimal string alignment distance (Damerau-Levenshtein without repeated
// edits of one substring), giving up once it exceeds threshold.
std::optional<size_t> LexicalDistance(std::string_view input, std::string_view option, size_t threshold) {
  if (input == option) return 0;
  std::string a = Lower(option);
  std::string b = Lower(input);
  if (a == b) return 1;
  // The longer string goes into `a`, so the unsigned subtraction below cannot wrap. Swapping is
  // harmless because the distance is symmetric.
  if (a.size() < b.size()) std::swap(a, b);
  // The lengths differ by at least as many insertions as this, so the table need not be filled.
  if (a.size() - b.size() > threshold) return std::nullopt;
  // A cell looks back at most two rows, so three rows used in rotation by `i % 3` replace the full
  // table.
  std::array<std::vector<size_t>, 3> rows;
  for (auto& row : rows) row.assign(b.size() + 1, 0);
  for (size_t j = 0; j <= b.size(); ++j) rows[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    const auto& up = rows[(i - 1) % 3];
    auto& current = rows[i % 3];
    size_t smallest = current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t cell = std::min({up[j] + 1, current[j - 1] + 1, up[j - 1] + cost});
      // Two swapped neighbours cost one edit instead of two substitutions: "nmae" is at distance 1
      // from "name".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cell = std::min(cell, rows[(i - 2) % 3][j - 2] + 1);
      }
      smallest = std::min(smallest, cell);
      current[j] = cell;
    }
    // Row minimums never fall from one row to the next, so the final distance would exceed the
    // threshold too.
    if (smallest > threshold) return std::nullopt;
  }
  size_t distance = rows[a.size() % 3][b.size()];
  if (distance > threshold) return std::nullopt;
  return distance;
}

}  // namespace

std::vector<std::string> SuggestionList(std::string_view input, const std::vector<std::string>& options) {
  // Integer division rounds down: 5 characters give 20 / 10 + 1 = 3, and an empty input still
  // allows 1.
  const size_t threshold = input.size() * 4 / 10 + 1;
  std::vector<std::pair<size_t, std::string>> found;
  for (const std::string& option : options) {
    // An option listed twice is suggested once.
    if (std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.second == option; })) continue;
    if (auto distance = LexicalDistance(input, option, threshold)) found.emplace_back(*distance, option);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return NaturalCompare(x.second, y.second) < 0;
  });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (auto& [distance, option] : found) out.push_back(std::move(option));
  return out;
}

std::string DidYouMean(const std::vector<std::string>& suggestions, std::string_view sub_message) {
  if (suggestions.empty()) return "";
  std::string message = " Did you mean ";
  if (!sub_message.empty()) {
    message += sub_message;
    message += ' ';
  }
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  if (suggestions.size() == 1) return message + quoted(suggestions[0]) + "?";
  if (suggestions.size() == 2) return message + quoted(suggestions[0]) + " or " + quoted(suggestions[1]) + "?";
  // At least three suggestions remain here. With seven, count is 5: four are followed by commas
  // and the fifth comes after "or".
  const size_t count = std::min(suggestions.size(), kMaxSuggestions);
  for (size_t i = 0; i + 1 < count; ++i) message += quoted(suggestions[i]) + ", ";
  return message + "or " + quoted(suggestions[count - 1]) + "?";
}

// Mirrors graphql-js's naturalCompare, including how it reads leading zeros.
int NaturalCompare(std::string_view a, std::string_view b) {
  size_t ai = 0;
  size_t bi = 0;
  while (ai < a.size() && bi < b.size()) {
    if (IsDigit(a[ai]) && IsDigit(b[bi])) {
      unsigned long long a_number = 0;
      // A zero ends its run at once, so "a01" reads 0 where "a1" reads 1 and sorts first. Without
      // leading zeros the whole run is read, which puts "a2" before "a10".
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
  // One string ran out with no difference found, so the shorter sorts first, as "ab" before "abc".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace graphql::validation
