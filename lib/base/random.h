// Secure random bytes and the text forms of numbers the identifiers use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// n bytes from the operating system's cryptographically secure source.
Result<std::string> SecureRandomBytes(size_t n);
// Lower-case hexadecimal text of the bytes, two digits a byte.
std::string HexLower(std::string_view bytes);
// Base-36 text (digits then lower-case letters) of an unsigned number; "0" for 0.
std::string Base36(uint64_t value);
// n random base-36 characters, each uniformly chosen from the secure source.
Result<std::string> RandomBase36(size_t n);

}  // namespace base
