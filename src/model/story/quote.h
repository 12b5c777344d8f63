// Quoting values for the process log, for this package only.
#pragma once

#include <string>
#include <string_view>

namespace taldex::story::internal {

// text in double quotes, as a Go-syntax string literal: quotes and
// backslashes escaped, printable characters (letters, marks, numbers,
// punctuation, symbols and the ASCII space) kept, others written as \a \b \f
// \n \r \t \v, \xNN (other control bytes and bytes that are not UTF-8),
// \uNNNN or \UNNNNNNNN. The result never holds a line break.
std::string QuoteGo(std::string_view text);

}  // namespace taldex::story::internal
