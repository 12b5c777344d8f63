#include "http/response.h"

namespace http {

base::Status Response::SetCookie(const Cookie& cookie) {
  auto header = FormatSetCookie(cookie);
  if (!header) return base::Fail(header.error());
  // A later setting of the same cookie replaces the earlier one: a browser
  // would apply both in order anyway, and one field says it plainly.
  const std::string prefix = cookie.name + "=";
  Headers kept;
  for (const auto& [name, value] : headers.fields()) {
    if (EqualsIgnoreCase(name, "Set-Cookie") && value.starts_with(prefix)) continue;
    kept.Add(name, value);
  }
  kept.Add("Set-Cookie", *header);
  headers = std::move(kept);
  return base::Ok();
}

void Response::PlainError(int code, std::string_view message) {
  status = code;
  headers.Set("Content-Type", "text/plain; charset=utf-8");
  headers.Set("X-Content-Type-Options", "nosniff");
  body.assign(message);
  body += '\n';
}

std::string_view Response::Annotation(std::string_view key) const {
  for (const auto& [name, value] : annotations)
    if (name == key) return value;
  return {};
}

}  // namespace http
