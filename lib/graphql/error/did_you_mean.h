// Suggestions for messages, as graphql-js words them: SuggestionList picks the
// options close to an input (edit distance at most 40% of its length, case
// changes counting once), best first; DidYouMean renders
// ` Did you mean "a", "b", or "c"?` (at most five, empty for none).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace graphql {

std::vector<std::string> SuggestionList(std::string_view input, const std::vector<std::string>& options);

// sub_message, when not empty, comes after "Did you mean": ` Did you mean the enum value "A"?`
std::string DidYouMean(const std::vector<std::string>& suggestions, std::string_view sub_message = "");

}  // namespace graphql
