/*
 * Builds the text of one access-log line: text fields go through AccessField, numbers are written
 * directly.
 */
#include "access_log.h"

#include <fmt/format.h>

#include "api/endpoint.h"

namespace taldex::server {

std::string AccessField(std::string_view value) {
  if (value.empty()) return "-";
  std::string out;
  for (unsigned char c : value) {
    // "a b%" becomes "a%20b%25".
    std::string piece = c > ' ' && c < 0x7F && c != '%' ? std::string(1, static_cast<char>(c))
                                                       : fmt::format("%{:02X}", c);
    // The limit is tested on a whole piece, so an escape is never split: with 254 bytes written,
    // "%20" would make 257, and the field ends there.
    if (out.size() + piece.size() > kMaxAccessFieldBytes) break;
    out += piece;
  }
  return out;
}

std::string FormatAccessLine(const http::FinishedRequest& request) {
  // Fractions are kept: 12345 microseconds are written as 12.345ms.
  const double milliseconds = std::chrono::duration<double, std::milli>(request.duration).count();
  std::string line = fmt::format("access: {} {} {} {} {:.3f}ms op={} user={}", AccessField(request.method),
                                 AccessField(request.path), request.status, request.body_bytes, milliseconds,
                                 AccessField(request.Annotation(api::kOperationNameAnnotation)),
                                 AccessField(request.Annotation(http::kUserAnnotation)));
  if (!request.answered) line += " unanswered";
  return line;
}

}  // namespace taldex::server
