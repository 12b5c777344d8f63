// A server on a free loopback port for tests, with limits and pool sizes of
// the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "http/server.h"
#include "test_client.h"

namespace http::testing {

struct Running {
  std::unique_ptr<Server> server;
  uint16_t port = 0;
};

inline Running Start(Router router, ServerOptions options) {
  Running running;
  running.server = std::make_unique<Server>(std::move(router), options);
  auto listening = running.server->Listen("127.0.0.1:0");
  EXPECT_TRUE(listening.has_value()) << listening.error().message();
  running.server->Start();
  running.port = running.server->port();
  return running;
}

inline Running Start(Router router, Limits limits = {}, size_t io_threads = 2, size_t handler_threads = 8) {
  ServerOptions options;
  options.limits = limits;
  options.io_threads = io_threads;
  options.handler_threads = handler_threads;
  return Start(std::move(router), options);
}

// Polls cond, within the guard, for a state of the server that a test cannot
// wait on otherwise (a count of connections, say).
template <class Cond>
bool Eventually(Cond cond) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace http::testing
