// The process log: one stream on standard error, no levels.
//
// Each line starts with the local date and time ("2018/03/04 20:05:12 "); the
// values of one call are joined by single spaces. A line is written with one
// write(2) under a lock, so lines of concurrent tasks never interleave.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace base {

// Writes one finished line (without its prefix or line feed).
void LogLine(std::string_view text);
// Writes the line, then ends the process with exit status 1.
[[noreturn]] void FatalLine(std::string_view text);

namespace detail {
template <class... Args>
std::string JoinValues(const Args&... args) {
  std::string out;
  ((out += (out.empty() ? "" : " "), out += fmt::format("{}", args)), ...);
  return out;
}
}  // namespace detail

template <class... Args>
void Log(const Args&... args) {
  LogLine(detail::JoinValues(args...));
}

template <class... Args>
[[noreturn]] void Fatal(const Args&... args) {
  FatalLine(detail::JoinValues(args...));
}

}  // namespace base
