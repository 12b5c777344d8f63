// The order graphql-js gives names in suggestions: runs of digits compare by
// value ("a2" before "a10"), everything else by character code.
#pragma once

#include <string_view>

namespace graphql::validation {

// Negative, zero or positive, like strcmp.
int NaturalCompare(std::string_view a, std::string_view b);

}  // namespace graphql::validation
