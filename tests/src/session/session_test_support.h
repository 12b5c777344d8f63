// Helpers of the session tests: the attributes of a Set-Cookie header, a
// capture of the process log (standard error), and a test configuration file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "http/response.h"

namespace taldex::session::testing {

// One Set-Cookie header taken apart: name, value, and every attribute by its
// name ("Expires", "HttpOnly", "SameSite", ...) with its value ("" for a flag).
struct SetCookie {
  std::string name;
  std::string value;
  std::map<std::string, std::string> attributes;
};

inline std::string Trim(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline SetCookie ParseSetCookie(const std::string& header) {
  SetCookie cookie;
  std::stringstream parts(header);
  std::string part;
  bool first = true;
  while (std::getline(parts, part, ';')) {
    part = Trim(part);
    const size_t eq = part.find('=');
    std::string name = part.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
    if (first) {
      cookie.name = name;
      cookie.value = value;
      first = false;
    } else {
      cookie.attributes[name] = value;
    }
  }
  return cookie;
}

inline std::vector<SetCookie> SetCookies(const http::Response& response) {
  std::vector<SetCookie> cookies;
  for (std::string_view header : response.headers.GetAll("Set-Cookie"))
    cookies.push_back(ParseSetCookie(std::string(header)));
  return cookies;
}

// Everything written to standard error (the process log) while it lives.
class CapturedLog {
 public:
  CapturedLog() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~CapturedLog() { Restore(); }
  // Stops capturing and returns what was written.
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

// Points the process configuration at a file with this wiki URL. Call it
// before anything reads the configuration.
inline void UseTestConfig(const std::string& wiki_url) {
  char path[] = "/tmp/taldex-session-config-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path) << R"({"wiki": {"url": ")" << wiki_url << R"("}})";
  config::SetGlobalPathsForTesting({path});
  ASSERT_EQ(config::Global().Wiki.URL, wiki_url);
  std::remove(path);  // read once; nothing reloads it
}

}  // namespace taldex::session::testing
