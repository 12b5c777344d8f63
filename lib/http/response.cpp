#include "http/response.h"

namespace http {

base::Status Response::SetCookie(const Cookie& cookie) {
  auto header = FormatSetCookie(cookie);
  if (!header) return base::Fail(header.error());
  headers.Add("Set-Cookie", *header);
  return base::Ok();
}

void Response::PlainError(int code, std::string_view message) {
  status = code;
  headers.Set("Content-Type", "text/plain; charset=utf-8");
  headers.Set("X-Content-Type-Options", "nosniff");
  body.assign(message);
  body += '\n';
}

}  // namespace http
