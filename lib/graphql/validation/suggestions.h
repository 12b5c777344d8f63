// "Did you mean" hints for error messages, as graphql-js words and orders them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace graphql::validation {

// The options within a small edit distance of input (at most 40% of its
// length, plus one; a change of case counts as one edit), closest first, ties
// in natural order ("a2" before "a10").
std::vector<std::string> SuggestionList(std::string_view input, const std::vector<std::string>& options);

// " Did you mean "a", "b", or "c"?" for up to five suggestions, with
// `sub_message` after "mean" when given; empty for no suggestions.
std::string DidYouMean(const std::vector<std::string>& suggestions, std::string_view sub_message = {});

// Orders strings with runs of digits compared by value; negative, zero or positive like strcmp.
int NaturalCompare(std::string_view a, std::string_view b);

}  // namespace graphql::validation
