/*
 * Reduces a failed S3 answer to one error text. StatusError asks ErrorTextFromBody for the code
 * and message, which ElementText finds by plain text search for the bare tags and DecodeEntities
 * unescapes; when no code is found, the HTTP status number becomes the text instead.
 */
#include "s3/error.h"

#include <fmt/format.h>

#include "s3/client.h"

namespace s3 {
namespace {

std::string DecodeEntities(std::string_view text) {
  struct Entity {
    std::string_view name;
    char value;
  };
  static constexpr Entity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // Scans the input once and never rescans the output, so "&amp;lt;" gives "&lt;" and not "<". An
  // ampersand that starts none of the listed entities is copied unchanged.
  for (size_t i = 0; i < text.size();) {
    bool matched = false;
    if (text[i] == '&') {
      for (const Entity& entity : kEntities) {
        if (text.substr(i, entity.name.size()) == entity.name) {
          out.push_back(entity.value);
          i += entity.name.size();
          matched = true;
          break;
        }
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  return out;
}

// The text of the first <tag>...</tag> inside <Error>, or empty.
std::string ElementText(std::string_view body, std::string_view tag) {
  const std::string open = fmt::format("<{}>", tag);
  const std::string close = fmt::format("</{}>", tag);
  const size_t start = body.find(open);
  if (start == std::string_view::npos) return "";
  const size_t from = start + open.size();
  const size_t end = body.find(close, from);
  if (end == std::string_view::npos) return "";
  return DecodeEntities(body.substr(from, end - from));
}

}  // namespace

std::string ErrorTextFromBody(std::string_view body) {
  const size_t error = body.find("<Error>");
  if (error == std::string_view::npos) return "";
  body = body.substr(error);
  const std::string code = ElementText(body, "Code");
  // A message without a code is ignored, so StatusError then falls back to the status number.
  if (code.empty()) return "";
  const std::string message = ElementText(body, "Message");
  return message.empty() ? code : code + ": " + message;
}

base::Error StatusError(long status, std::string_view body) {
  std::string text = ErrorTextFromBody(body);
  if (text.empty()) text = fmt::format("HTTP status {}", status);
  if (status == 404) return base::Error(kNotFound, std::move(text));
  return base::Error(std::move(text));
}

}  // namespace s3
