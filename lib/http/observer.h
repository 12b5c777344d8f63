// What the server tells its owner about each request it finished, for an
// access log and for metrics.
//
// The observer runs on the I/O thread that wrote the answer, once the answer
// went out (or the client went away before it), so it must be quick and must
// never block. Every answer the server sends ends in exactly one call, the
// layer's own (400, 408, 413, 431, 503) included, with what of the request it
// had read by then; so does a request whose handler ran but whose client went
// away before the answer (answered false).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "http/response.h"

namespace http {

struct FinishedRequest {
  // As sent, or empty when the layer refused the request before its header
  // was read whole (431, a malformed header, a client past the bound).
  std::string_view method;
  // Percent-decoded, without the query: a query may carry values nobody
  // should find in a log.
  std::string_view path;
  int status = 0;
  // Body bytes of the answer that were sent (none for HEAD).
  size_t body_bytes = 0;
  // Body bytes of the request that were read.
  size_t request_body_bytes = 0;
  // From the first byte of the request's header to the end of the answer.
  std::chrono::steady_clock::duration duration{};
  // False when the connection broke before the answer was sent whole.
  bool answered = true;
  // The handler's annotations (Response::Annotate); empty for the layer's own answers.
  const Response::Annotations* annotations = nullptr;

  // The value of the first annotation called key, or empty.
  std::string_view Annotation(std::string_view key) const {
    if (annotations)
      for (const auto& [name, value] : *annotations)
        if (name == key) return value;
    return {};
  }
};

using RequestObserver = std::function<void(const FinishedRequest& request)>;

// The annotation of the logged-in user's ID, for handlers that know it.
inline constexpr std::string_view kUserAnnotation = "user";

}  // namespace http
