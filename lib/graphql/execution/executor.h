// The executor: runs GraphQL requests against a schema and its bound
// resolvers (GraphQL specification, October 2021, section 6).
//
//   auto schema = graphql::Schema::Parse(sdl);
//   auto executor = graphql::Executor::Create(*schema, std::move(bindings), {.max_in_flight = 48});
//   if (!executor) ...  // e.g. `field "Query.channel" has no resolver`
//   graphql::ExecutionResult result = (*executor)->Execute(ctx, {.query = text, .variables = vars});
//
// Execute parses the document, validates it, picks the operation, coerces the
// variables and runs the operation: root fields of a mutation one after
// another in document order, all other fields as concurrently as their
// resolvers allow. Errors of resolvers become entries of `errors` with their
// text as `message`, the field's location and its response path; a null in a
// non-null position makes the nearest nullable parent null.
//
// How concurrency, blocking resolvers, deferred values and batch loaders fit
// together is described in lib/graphql/README.md.
#pragma once

#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "graphql/error/graphql_error.h"
#include "graphql/execution/bindings.h"
#include "graphql/language/ast.h"
#include "graphql/language/parser.h"
#include "graphql/type/schema.h"

namespace graphql {

struct ExecutorOptions {
  // Blocking resolvers of one request running at the same time.
  size_t max_in_flight = 48;
  // Limits for request documents.
  language::ParseOptions parse = [] {
    language::ParseOptions options;
    options.max_tokens = 20000;
    options.max_depth = 128;
    return options;
  }();
};

struct Request {
  std::string_view query;
  // Which operation of the document to run; may be empty when it holds one.
  std::string_view operation_name;
  boost::json::object variables;
};

namespace detail {
struct ResultTree;
}

struct ExecutionResult {
  std::vector<GraphQLError> errors;
  // The result tree; null when the request failed before execution (syntax,
  // validation or variable errors).
  std::shared_ptr<const detail::ResultTree> tree;

  bool has_data() const { return tree != nullptr; }
  // The result tree as JSON (null when there is none).
  boost::json::value Data() const;
  // {"data": ..., "errors": [...]}, each key only when present.
  boost::json::object ToJSON() const;
  // The same as JSON text, written straight from the result tree (fast).
  std::string Serialize() const;
};

class Executor {
 public:
  // Checks the bindings against the schema (see bindings.h).
  static base::Result<std::shared_ptr<const Executor>> Create(std::shared_ptr<const Schema> schema, Bindings bindings,
                                                              ExecutorOptions options = {});

  // Parses, validates and executes one request. Never fails as a whole: every
  // problem is reported in the result's errors.
  ExecutionResult Execute(const base::Context& ctx, const Request& request) const;

  // Executes an already parsed and validated document.
  ExecutionResult ExecuteDocument(const base::Context& ctx, const language::Document& document,
                                  std::string_view operation_name, const boost::json::object& variables) const;

  const Schema& schema() const { return *schema_; }
  const ExecutorOptions& options() const { return options_; }

  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  struct Internals;

 private:
  Executor(std::shared_ptr<const Schema> schema, ExecutorOptions options);
  ExecutionResult Run(const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                      const language::OperationDefinition& operation, const boost::json::object& inputs,
                      const language::Document* document = nullptr) const;

  std::shared_ptr<const Schema> schema_;
  ExecutorOptions options_;
  std::unique_ptr<Internals> internals_;
};

}  // namespace graphql
