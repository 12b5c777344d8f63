// taldex-export: prints a log of the archive, read through a running server's
// GraphQL API, as text, as an HTML page or as JSON.
//
// Exit status 0 when the log was printed; 1 with a message on standard error
// for bad usage (with the usage text), an unknown log, an unreachable server
// or a server error.
#include <iostream>
#include <string_view>
#include <vector>

#include "client/curl_transport.h"
#include "cmd/taldex-export/command_line.h"
#include "cmd/taldex-export/run.h"

int main(int argc, char** argv) {
  using namespace taldex;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto command = exporter::ParseCommandLine(args);
  if (!command) {
    std::cerr << "taldex-export: " << command.error().message() << "\n\n" << exporter::UsageText();
    return 1;
  }
  if (command->help) {
    std::cout << exporter::UsageText();
    return 0;
  }
  auto transport = client::CurlTransport::New(command->endpoint);
  if (!transport) {
    std::cerr << "taldex-export: " << transport.error().message() << '\n';
    return 1;
  }
  auto ran = exporter::Run(*command, **transport, std::cout);
  std::cout.flush();
  if (!ran) {
    std::cerr << "taldex-export: " << ran.error().message() << '\n';
    return 1;
  }
  return 0;
}
