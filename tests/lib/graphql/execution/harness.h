// Shared helpers of the execution tests: running a query and comparing JSON.
#pragma once

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "graphql/execution/executor.h"
#include "graphql/type/schema.h"

namespace graphql::testing {

inline std::shared_ptr<const Schema> MustParseSchema(std::string_view sdl) {
  auto schema = Schema::Parse(sdl);
  if (!schema) ADD_FAILURE() << schema.error().message();
  return schema ? *schema : nullptr;
}

inline std::shared_ptr<const Executor> MustCreate(std::string_view sdl, Bindings bindings,
                                                  ExecutorOptions options = {}) {
  auto executor = Executor::Create(MustParseSchema(sdl), std::move(bindings), std::move(options));
  if (!executor) ADD_FAILURE() << executor.error().message();
  return executor ? *executor : nullptr;
}

// The whole answer ({"data", "errors"}) of a request, as JSON text.
inline std::string Answer(const Executor& executor, std::string_view query, std::string_view variables = "{}",
                          const base::Context& ctx = {}) {
  Request request;
  request.query = query;
  request.variables = boost::json::parse(variables).as_object();
  return executor.Execute(ctx, request).Serialize();
}

// Runs f on a thread of its own and returns its result: a generous guard
// against a hang, not a measure. A hang ends the test binary with a message.
template <class F>
auto WithinGuard(F f, std::chrono::seconds guard = std::chrono::seconds(30)) {
  auto future = std::async(std::launch::async, std::move(f));
  if (future.wait_for(guard) != std::future_status::ready) {
    std::fprintf(stderr, "hang: no answer within %lld s\n", static_cast<long long>(guard.count()));
    std::fflush(stderr);
    std::abort();
  }
  return future.get();
}

// Answer() within the hang guard.
inline std::string GuardedAnswer(const Executor& executor, std::string query, std::string variables = "{}",
                                 base::Context ctx = {}) {
  return WithinGuard([&] { return Answer(executor, query, variables, ctx); });
}

// Compares JSON texts as values (object key order ignored).
inline ::testing::AssertionResult SameJSON(const std::string& actual, std::string_view expected) {
  if (boost::json::parse(actual) == boost::json::parse(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual:   " << actual << "\nexpected: " << expected;
}

}  // namespace graphql::testing
