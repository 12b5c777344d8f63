// Reading the header fields of multipart parts and of the request's
// Content-Type (internal to the HTTP layer).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace http::detail {

// A header value of the form  type *( ";" name "=" value ): the type as
// written, parameter names in lower case, values unquoted (quoted-string with
// backslash escapes of '"' and '\\'; a bare value runs to the next ";",
// trimmed). Fails on an unclosed quote, a parameter without "=" or a name
// given twice.
struct ParameterizedValue {
  std::string type;
  std::map<std::string, std::string> params;
};
base::Result<ParameterizedValue> ParseParameterized(std::string_view value);

// The value of an RFC 8187 ext-value (charset "'" language "'" pct-encoded)
// as UTF-8; none for a charset other than UTF-8 or ISO-8859-1 or a broken one.
std::optional<std::string> DecodeExtValue(std::string_view value);

// Every byte sequence is well-formed UTF-8 (no surrogates, no overlongs).
bool IsUTF8(std::string_view text);

bool IsTokenChar(char c);
bool IsToken(std::string_view text);
bool EqualsASCIIFold(std::string_view a, std::string_view b);

}  // namespace http::detail
