/*
 * Gets the password from the environment or, failing that, from the terminal. ReadPassword chooses
 * the source, Prompt switches echo off around the question, and ReadSecretLine reads the answer
 * byte by byte. An interrupted read comes back as kInterrupted, so Prompt can restore the terminal
 * before it reports the end.
 */
#include "cmd/taldex-import/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace taldex::import {
namespace {

// Continues after partial writes and interrupted calls; any other error drops the rest silently,
// as only prompt text is written here.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<size_t>(wrote));
  }
}

// Reads one line from the terminal with echo off, and turns echo back on on
// every path, also when a signal cuts the read short.
base::Result<std::string> Prompt(int tty, std::string_view user) {
  termios saved{};
  if (::tcgetattr(tty, &saved) != 0) return base::Fail("cannot switch off the terminal's echo");
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still echoes the line feed, so later output starts on a new line.
  quiet.c_lflag |= ECHONL;
  WriteAll(tty, "Password for " + std::string(user) + ": ");
  if (::tcsetattr(tty, TCSAFLUSH, &quiet) != 0) return base::Fail("cannot switch off the terminal's echo");

  auto password = ReadSecretLine(tty);
  ::tcsetattr(tty, TCSAFLUSH, &saved);
  if (!password && password.error().Is(kInterrupted)) {
    // No line feed was typed, so none was echoed; this one ends the prompt's line.
    WriteAll(tty, "\n");
    return base::Fail("interrupted at the password prompt; nothing was written");
  }
  return password;
}

}  // namespace

base::Result<std::string> ReadSecretLine(int fd) {
  std::string line;
  bool too_long = false;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) return base::Fail(kInterrupted);
    if (got <= 0 || c == '\n') break;
    // Keeps one byte above the limit, so a password of exactly the limit followed by a carriage
    // return still fits once that is removed. Longer lines are read to their end but not stored.
    if (line.size() < kMaxPasswordBytes + 1) {
      line += c;
    } else {
      too_long = true;
    }
  }
  if (line.ends_with('\r')) line.pop_back();
  if (too_long || line.size() > kMaxPasswordBytes) return base::Fail(kPasswordTooLong);
  return line;
}

base::Result<std::string> ReadPassword(std::string_view user) {
  if (const char* value = std::getenv(kPasswordVariable)) return std::string(value);
  // Opens the terminal itself because the standard input may be carrying the log file.
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    return base::Fail(std::string("no password: set ") + kPasswordVariable +
                      " or run on a terminal to be asked for it");
  }
  auto password = Prompt(tty, user);
  ::close(tty);
  return password;
}

}  // namespace taldex::import
