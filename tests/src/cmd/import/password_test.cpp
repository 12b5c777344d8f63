// The password: from the environment when it is set, else a line of the
// terminal, bounded, and read to its end even when refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cmd/taldex-import/password.h"

namespace taldex::import {
namespace {

// The line read from a pipe that holds text, and what the pipe holds after it.
struct Read {
  base::Result<std::string> line;
  std::string rest;
};

Read FromPipe(const std::string& text) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  Read read{ReadSecretLine(fds[0]), ""};
  char buffer[256];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) read.rest.append(buffer, got);
  ::close(fds[0]);
  return read;
}

TEST(ReadSecretLine, OneLineWithoutItsEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
    std::string rest;
  };
  const Case cases[] = {
      {"a line", "secret\nnext", "secret", "next"},
      {"a Windows line end", "secret\r\n", "secret", ""},
      {"the end of the input", "secret", "secret", ""},
      {"an empty line", "\nnext", "", "next"},
      {"blanks are part of it", " se cret \n", " se cret ", ""},
      {"exactly at the limit", std::string(kMaxPasswordBytes, 'p') + "\n", std::string(kMaxPasswordBytes, 'p'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read = FromPipe(c.text);
    ASSERT_TRUE(read.line) << read.line.error().message();
    EXPECT_EQ(*read.line, c.want);
    EXPECT_EQ(read.rest, c.rest);
  }
}

TEST(ReadSecretLine, RefusesALongerLineAndReadsItToItsEnd) {
  for (size_t length : {kMaxPasswordBytes + 1, size_t{50'000}}) {  // within a pipe's buffer
    SCOPED_TRACE(length);
    Read read = FromPipe(std::string(length, 'p') + "\nnext");
    ASSERT_FALSE(read.line);
    EXPECT_TRUE(read.line.error().Is(kPasswordTooLong));
    EXPECT_EQ(read.line.error().message(), "the typed password is longer than 1024 bytes");
    EXPECT_EQ(read.rest, "next") << "no part of the long line is left for the next read";
  }
}

TEST(ReadPassword, TheEnvironmentFirstEvenWhenEmpty) {
  ASSERT_EQ(::setenv(kPasswordVariable, "from the environment", 1), 0);
  EXPECT_EQ(ReadPassword("Tester"), "from the environment");
  ASSERT_EQ(::setenv(kPasswordVariable, "", 1), 0);
  EXPECT_EQ(ReadPassword("Tester"), "") << "set but empty is still the password given";
  ::unsetenv(kPasswordVariable);
}

}  // namespace
}  // namespace taldex::import
