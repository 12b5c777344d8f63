// readmix_server: our server for the read benchmark. The server's own start-up
// (store, character refresh, schema, routes, change logger) against
// ./config.json, served exactly as taldex-graphiql serves it, but on a loopback
// port of its own instead of 17000, so that a run of several minutes never
// holds the port that the tests share.
//
// Prints "PORT <port>" on standard output once it serves, and stops when
// standard input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/log.h"
#include "http/server.h"
#include "startup.h"

int main() {
  http::Server server(taldex::server::Start());
  if (auto listening = server.Listen("127.0.0.1:0"); !listening) base::Fatal(listening.error().message());
  server.Start();
  std::cout << "PORT " << server.port() << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
  }
  server.Stop();
  std::fflush(nullptr);
  std::_Exit(0);  // the change logger runs until the process ends
}
