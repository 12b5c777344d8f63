/*
 * Reads a log stream in 64 KiB blocks and cuts it into numbered lines, carrying an unfinished line
 * over from one block to the next. ReadSource works on raw bytes, including the length limit and
 * the byte-order mark. DecodeSource then rewrites the kept texts in place.
 */
#include "cmd/taldex-import/source.h"

#include <array>

namespace taldex::import {

base::Result<std::vector<SourceLine>> ReadSource(std::istream& in, size_t max_line_bytes) {
  std::vector<SourceLine> lines;
  SourceLine current{.number = 1};
  bool pending = false;  // bytes of a line without its line feed yet
  std::array<char, 64 * 1024> buffer;
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto got = static_cast<size_t>(in.gcount());
    for (size_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        lines.push_back(std::move(current));
        current = SourceLine{.number = lines.size() + 1};
        pending = false;
        continue;
      }
      pending = true;
      if (current.too_long) continue;
      // A carriage return before the line feed is the line end's, not the line's.
      if (current.text.size() >= max_line_bytes && !(current.text.size() == max_line_bytes && c == '\r')) {
        current.too_long = true;
        current.text.clear();
        current.text.shrink_to_fit();
        continue;
      }
      // With a limit of 8192, a carriage return may still be stored as byte 8193; any further byte
      // except a line feed then marks the line too long.
      current.text += c;
    }
  }
  // Reaching the end also sets the fail bit, so only bad() tells a broken read.
  if (in.bad()) return base::Fail("reading failed");
  if (pending) lines.push_back(std::move(current));
  if (!lines.empty() && lines.front().text.starts_with("\xEF\xBB\xBF")) lines.front().text.erase(0, 3);
  return lines;
}

void DecodeSource(std::vector<SourceLine>& lines, const irclog::Encoding& encoding) {
  for (SourceLine& line : lines) {
    if (line.too_long) continue;
    irclog::Encoding::Decoded decoded = encoding.Decode(line.text);
    line.text = std::move(decoded.text);
    line.fallback = decoded.fallback;
  }
}

}  // namespace taldex::import
