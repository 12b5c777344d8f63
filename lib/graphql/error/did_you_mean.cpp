/*
 * Finds the known names closest to a mistyped one and words them as a question. SuggestionList
 * derives a threshold from the input's length, keeps the options that Distance places within it,
 * and sorts them by distance, with NaturalCompare deciding ties. DidYouMean does no ranking: it
 * shows the names in the order given, so the caller passes them best first.
 */
#include "graphql/error/did_you_mean.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace graphql {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Damerau-Levenshtein distance with early exit above threshold.
std::optional<size_t> Distance(std::string_view input, std::string_view option, size_t threshold) {
  if (input == option) return 0;
  size_t longer = std::max(input.size(), option.size()), shorter = std::min(input.size(), option.size());
  if (longer - shorter > threshold) return std::nullopt;
  std::string a = Lower(option);
  std::string b = Lower(input);
  // A difference in case alone counts as 1, however many letters differ, so an exact match still
  // ranks ahead of it.
  if (a == b) return 1;
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > threshold) return std::nullopt;
  // Three rows are enough: a cell looks back one row for an edit and two for a swap, so the row
  // index wraps modulo 3.
  std::vector<std::vector<size_t>> rows(3, std::vector<size_t>(b.size() + 1, 0));
  for (size_t j = 0; j <= b.size(); ++j) rows[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    auto& up = rows[(i - 1) % 3];
    auto& current = rows[i % 3];
    size_t smallest = current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t cell = std::min({up[j] + 1, current[j - 1] + 1, up[j - 1] + cost});
      // Two neighbouring letters swapped cost one step: "nmae" is 1 away from "name", not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        cell = std::min(cell, rows[(i - 2) % 3][j - 2] + 1);
      smallest = std::min(smallest, cell);
      current[j] = cell;
    }
    // Later rows build on these cells and costs do not shrink, so the result could not come back
    // under the threshold.
    if (smallest > threshold) return std::nullopt;
  }
  size_t distance = rows[a.size() % 3][b.size()];
  if (distance > threshold) return std::nullopt;
  return distance;
}

// Orders digit runs by value ("a2" before "a10").
int NaturalCompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      unsigned long long x = 0, y = 0;
      // A leading zero ends its run at once and is compared as a number of its own, so "a01" sorts
      // before "a1" because 0 < 1.
      do {
        x = x * 10 + static_cast<unsigned long long>(a[i++] - '0');
      } while (i < a.size() && digit(a[i]) && x > 0);
      do {
        y = y * 10 + static_cast<unsigned long long>(b[j++] - '0');
      } while (j < b.size() && digit(b[j]) && y > 0);
      if (x != y) return x < y ? -1 : 1;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i, ++j;
    }
  }
  // One text is used up here, and the shorter one goes first.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

}  // namespace

std::vector<std::string> SuggestionList(std::string_view input, const std::vector<std::string>& options) {
  // An input of 5 characters allows 5 * 4 / 10 + 1 = 3 edits; an empty one allows 1.
  size_t threshold = input.size() * 4 / 10 + 1;
  // Keyed by option, so duplicates collapse into one suggestion and the sort below can look
  // distances up.
  std::map<std::string, size_t> by_distance;
  for (const std::string& option : options)
    if (auto distance = Distance(input, option, threshold)) by_distance.emplace(option, *distance);
  std::vector<std::string> out;
  for (auto& [option, distance] : by_distance) out.push_back(option);
  std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
    size_t da = by_distance[a], db = by_distance[b];
    if (da != db) return da < db;
    return NaturalCompare(a, b) < 0;
  });
  return out;
}

std::string DidYouMean(const std::vector<std::string>& suggestions, std::string_view sub_message) {
  if (suggestions.empty()) return "";
  std::string message = " Did you mean ";
  if (!sub_message.empty()) {
    message += sub_message;
    message += ' ';
  }
  std::vector<std::string> quoted;
  for (size_t i = 0; i < suggestions.size() && i < 5; ++i) quoted.push_back("\"" + suggestions[i] + "\"");
  if (quoted.size() == 1) return message + quoted[0] + "?";
  if (quoted.size() == 2) return message + quoted[0] + " or " + quoted[1] + "?";
  // At least three names remain here, so each but the last gets a comma, including the one before
  // "or".
  for (size_t i = 0; i + 1 < quoted.size(); ++i) message += quoted[i] + ", ";
  return message + "or " + quoted.back() + "?";
}

}  // namespace graphql
