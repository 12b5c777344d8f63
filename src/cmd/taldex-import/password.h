// The wiki password of the user an import logs in as. It never comes from the
// command line, where other users of the machine could read it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace taldex::import {

// The environment variable that holds the password.
inline constexpr const char* kPasswordVariable = "TALDEX_PASSWORD";
// A password typed at the prompt may be this long; a longer one is refused
// rather than cut, which would only end in a refused login.
inline constexpr size_t kMaxPasswordBytes = 1024;

// TALDEX_PASSWORD when it is set (even when empty), else the password typed
// on the controlling terminal after the prompt "Password for USER: ", without
// echo. Fails when there is neither ("set TALDEX_PASSWORD or run on a
// terminal ..."), or when the prompt is interrupted.
base::Result<std::string> ReadPassword(std::string_view user);

// One line from fd, without its line end (and a carriage return before it).
// A line longer than kMaxPasswordBytes is read to its end all the same, so
// that no part of it is taken for the next input, and refused with
// kPasswordTooLong. Fails with kInterrupted when a signal cuts the read short.
inline constexpr base::ErrorKind kInterrupted{"interrupted"};
inline constexpr base::ErrorKind kPasswordTooLong{"the typed password is longer than 1024 bytes"};
base::Result<std::string> ReadSecretLine(int fd);

}  // namespace taldex::import
