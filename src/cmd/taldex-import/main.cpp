// taldex-import: adds an IRC client's log file to the archive as one log with
// its posts, through a running server's GraphQL API, as any client would.
//
// Exit status 0 when every post of the file is in the log (the log's short
// identifier is then the last line of the standard output); 1 with a message
// on standard error for bad usage (with the usage text), an unreadable file
// or line, a refused login, a missing permission, a server error (naming the
// line whose post failed) or an interruption.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <iostream>
#include <string_view>
#include <vector>

#include "client/curl_transport.h"
#include "cmd/taldex-import/command_line.h"
#include "cmd/taldex-import/password.h"
#include "cmd/taldex-import/run.h"

namespace {

std::atomic<int> interrupts{0};

// The first Ctrl-C lets the batch on its way finish and stops before the next
// one; a second ends the process at once (a rerun continues all the same).
void OnInterrupt(int signal) {
  if (interrupts.fetch_add(1) >= 1) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read at the password prompt returns
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Stands in for the server on a dry run without one, which sends nothing.
class NoServer final : public taldex::client::Transport {
 public:
  base::Result<taldex::client::HttpAnswer> Post(std::string_view) override {
    return base::Fail("no server given");
  }
};

int Failed(std::string_view message) {
  std::cerr << "taldex-import: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace taldex;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto command = import::ParseCommandLine(args);
  if (!command) {
    std::cerr << "taldex-import: " << command.error().message() << "\n\n" << import::UsageText();
    return 1;
  }
  if (command->help) {
    std::cout << import::UsageText();
    return 0;
  }

  std::ifstream file;
  if (command->file != "-") {
    file.open(command->file, std::ios::binary);
    if (!file) return Failed("cannot open " + command->file);
  }
  NoServer no_server;
  std::unique_ptr<client::CurlTransport> curl;
  if (!command->endpoint.empty()) {
    auto transport = client::CurlTransport::New(command->endpoint);
    if (!transport) return Failed(transport.error().message());
    curl = std::move(*transport);
  }

  CatchInterrupts();
  const auto start = std::chrono::steady_clock::now();
  const import::Environment env{
      .transport = curl ? static_cast<client::Transport&>(*curl) : no_server,
      .password = [](std::string_view user) { return import::ReadPassword(user); },
      .out = std::cout,
      .err = std::cerr,
      .terminal = ::isatty(STDERR_FILENO) == 1,
      .clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); },
      .interrupted = [] { return interrupts.load() > 0; },
  };
  auto ran = import::Run(*command, command->file == "-" ? std::cin : file, env);
  std::cout.flush();
  if (!ran) return Failed(ran.error().message());
  return 0;
}
