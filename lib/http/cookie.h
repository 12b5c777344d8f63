// Cookies: reading the Cookie header of a request and writing Set-Cookie.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/time.h"

namespace http {

enum class SameSite { kUnset, kLax, kStrict, kNone };

// One Set-Cookie. Only what is asked for appears in the header: by default
// just name=value; each attribute is written when set.
struct Cookie {
  std::string name{};
  std::string value{};
  std::optional<base::Time> expires{};  // written as an HTTP date in GMT
  bool http_only = false;
  SameSite same_site = SameSite::kUnset;
  // Rarely wanted; empty or false leaves them out.
  std::string path{};
  std::string domain{};
  bool secure = false;
};

// The name=value pairs of Cookie header values, in order. Pairs are separated
// by ";", spaces around them are dropped, a value in double quotes loses its
// quotes, and malformed pairs (no "=", empty or invalid name) are skipped.
std::vector<std::pair<std::string, std::string>> ParseCookieHeader(std::string_view header);

// The value of a Set-Cookie header for cookie, e.g.
//   orvane_session=ab12; Expires=Sun, 06 Nov 1994 08:49:37 GMT; HttpOnly
// Fails for a name that is not an HTTP token, or a value, path or domain with
// bytes a cookie may not carry (controls, space, '"', ',', ';', '\\'): such a
// header could split or forge other attributes.
base::Result<std::string> FormatSetCookie(const Cookie& cookie);

// An HTTP date (IMF-fixdate), e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHTTPDate(const base::Time& t);

}  // namespace http
