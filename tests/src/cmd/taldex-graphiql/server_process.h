// Runs the server binary as a child process in a folder of its own, for tests
// of its start-up. Every run holds the exclusive lock on port 17000 that all
// tests starting a server share.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace taldex::testing {

inline constexpr const char* kPortLockPath = "/tmp/taldex-17000.lock";
inline constexpr uint16_t kServerPort = 17000;
// Start-up gives up on an unreachable database within 30 seconds; past this
// the child is killed and the test fails. A guard, not a measure of speed.
inline constexpr std::chrono::seconds kExitGuard{90};

// The exclusive lock on port 17000, held while it lives.
class PortLock {
 public:
  PortLock() : fd_(open(kPortLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~PortLock() {
    if (fd_ >= 0) close(fd_);
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "taldex-server-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }

 private:
  std::filesystem::path path_;
};

// Something accepts connections on 127.0.0.1:port right now.
inline bool Listening(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// A free loopback port at the time of asking: nothing listens there.
inline uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

struct Outcome {
  bool exited = false;  // on its own, with an exit status
  int status = -1;
  std::string log;             // standard error and output
  bool ever_listened = false;  // port 17000 answered while it ran
};

// How a child is started beside its folder and binary.
struct ChildOptions {
  // The limit on open files the child starts with (soft and hard); none: the test's own.
  std::optional<rlimit> open_files;
};

// Starts binary in folder, its standard error and output going to
// folder/server.log; returns its process ID (or -1).
inline pid_t StartChild(const std::string& binary, const std::filesystem::path& folder,
                        const ChildOptions& options = {}) {
  const std::string log_path = (folder / "server.log").string();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (chdir(folder.c_str()) != 0) _exit(126);
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int nothing = open("/dev/null", O_RDONLY);
    if (log < 0 || nothing < 0) _exit(126);
    if (options.open_files && setrlimit(RLIMIT_NOFILE, &*options.open_files) != 0) _exit(125);
    dup2(nothing, 0);
    dup2(log, 1);
    dup2(log, 2);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

inline std::string ReadLog(const std::filesystem::path& folder) {
  std::ifstream in(folder / "server.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for a child started by StartChild to exit (killed after kExitGuard).
// With watch_port, port 17000 is probed while it runs.
inline Outcome WaitForExit(pid_t pid, const std::filesystem::path& folder, bool watch_port) {
  Outcome outcome;
  auto deadline = std::chrono::steady_clock::now() + kExitGuard;
  int wait_status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) break;
    if (watch_port && Listening(kServerPort)) outcome.ever_listened = true;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wait_status, 0);
      ADD_FAILURE() << "the server did not exit within " << kExitGuard.count() << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(wait_status)) {
    outcome.exited = true;
    outcome.status = WEXITSTATUS(wait_status);
  }
  outcome.log = ReadLog(folder);
  return outcome;
}

// Runs binary in folder until it exits (killed after kExitGuard). With
// watch_port, port 17000 is probed while it runs.
inline Outcome RunUntilExit(const std::string& binary, const std::filesystem::path& folder, bool watch_port,
                            const ChildOptions& options = {}) {
  return WaitForExit(StartChild(binary, folder, options), folder, watch_port);
}

// The soft limit on open files of a running process, from /proc; 0 when unknown.
inline uint64_t SoftOpenFileLimit(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Max open files")) continue;
    std::istringstream fields(line.substr(std::string_view("Max open files").size()));
    uint64_t soft = 0;
    fields >> soft;
    return soft;
  }
  return 0;
}

// The last line of text, without its line feed.
inline std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  size_t start = trimmed.rfind('\n');
  return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

}  // namespace taldex::testing
