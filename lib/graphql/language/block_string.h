// Block strings ("""...""", GraphQL specification October 2021, section 2.9.4)
// and string literals: decoding their value and printing them back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace graphql::language {

// BlockStringValue(): removes the common indentation of all lines but the
// first and the leading and trailing blank lines, then joins with "\n".
std::string DedentBlockStringLines(const std::vector<std::string>& lines);

// Whether a block string can carry value exactly (no leading or trailing
// blank lines, no common indentation, no control characters); graphql-js's
// isPrintableAsBlockString.
bool IsPrintableAsBlockString(std::string_view value);

// The value as a block string literal (graphql-js's printBlockString).
std::string PrintBlockString(std::string_view value);

// The value as a quoted string literal with escapes (graphql-js's printString).
std::string PrintString(std::string_view value);

}  // namespace graphql::language
