/*
 * Stamps each line with the local time, then writes it to standard error under one process-wide
 * mutex; the fatal path uses the same writer before ending the process.
 */
#include "base/log.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace base {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string LocalPrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return buffer;
}

void WriteAll(const std::string& line) {
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    // write may accept only part of the buffer, so the loop goes on from the first unwritten byte.
    ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n <= 0) return;  // nowhere left to report a failing log
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void LogLine(std::string_view text) {
  std::string line = LocalPrefix();
  line.append(text);
  line.push_back('\n');
  std::lock_guard lock(LogMutex());
  WriteAll(line);
}

void FatalLine(std::string_view text) {
  LogLine(text);
  // _Exit runs no static destructors or atexit handlers.
  std::_Exit(1);
}

}  // namespace base
