// The answer a handler fills in.
//
// A handler starts with status 200, no fields and an empty body. The layer adds
// Content-Length, Date and the keep-alive fields; without a Content-Type a
// non-empty body goes out as "text/plain; charset=utf-8". Responses to HEAD
// carry the header only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "http/cookie.h"
#include "http/headers.h"

namespace http {

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // Close the connection after this answer (the layer also closes when the
  // client asked for it, or when a streamed body was not read to its end).
  bool close_connection = false;
  // What the handler tells the server's observer (observer.h) about this
  // request, such as the user or the operation; never sent to the client.
  using Annotations = std::vector<std::pair<std::string_view, std::string>>;
  Annotations annotations;

  void SetContentType(std::string_view type) { headers.Set("Content-Type", type); }
  // Adds a Set-Cookie field; several cookies give several fields, and setting
  // a cookie again replaces its earlier field. Fails, and adds nothing, for a
  // cookie FormatSetCookie refuses.
  base::Status SetCookie(const Cookie& cookie);
  // A plain-text error answer: the status, Content-Type
  // "text/plain; charset=utf-8", X-Content-Type-Options "nosniff", and the
  // body message followed by a line feed. Earlier body text is replaced;
  // cookies already set stay.
  void PlainError(int status, std::string_view message);
  // Adds an annotation; key is a literal that outlives the response.
  void Annotate(std::string_view key, std::string value) { annotations.emplace_back(key, std::move(value)); }
  // The value of the first annotation called key, or empty.
  std::string_view Annotation(std::string_view key) const;
};

}  // namespace http
