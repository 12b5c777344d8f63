/*
 * Builds the status line, the fields and the closing blank line in one string, walking the fields
 * once to estimate the size and once to append.
 */
#include "http/head_text.h"

namespace http::detail {

std::string HeadText(const boost::beast::http::response_header<>& head) {
  const boost::beast::string_view reason = head.reason();
  size_t size = 16 + reason.size();
  // The 4 stands for ": " and the line's CRLF.
  for (const auto& field : head) size += field.name_string().size() + field.value().size() + 4;
  std::string out;
  out.reserve(size);
  out += head.version() >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  const unsigned status = head.result_int();
  // Gives three digits whatever the code: 404 yields 4, 40 % 10 = 0 and 4.
  out += static_cast<char>('0' + status / 100 % 10);
  out += static_cast<char>('0' + status / 10 % 10);
  out += static_cast<char>('0' + status % 10);
  out += ' ';
  out.append(reason.data(), reason.size());
  out += "\r\n";
  for (const auto& field : head) {
    out.append(field.name_string().data(), field.name_string().size());
    out += ": ";
    out.append(field.value().data(), field.value().size());
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace http::detail
