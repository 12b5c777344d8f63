// The executor: runs GraphQL requests against a schema and its bound
// resolvers (GraphQL specification, October 2021, section 6).
//
//   auto schema = graphql::Schema::Parse(sdl);
//   auto executor = graphql::Executor::Create(*schema, std::move(bindings), {.max_in_flight = 48});
//   if (!executor) ...  // e.g. `field "Query.book" has no resolver`
//   graphql::ExecutionResult result = (*executor)->Execute(ctx, {.query = text, .variables = vars});
//
// Execute parses the document, validates it, picks the operation, coerces the
// variables, plans the operation (and refuses it when its estimated cost is
// above the limit) and runs it: root fields of a mutation one after another
// in document order, all other fields as concurrently as their resolvers
// allow. Errors of resolvers become entries of `errors` with their text as
// `message`, the field's location and its response path, in response order; a
// null in a non-null position makes the nearest nullable parent null. A
// request whose context is cancelled ends with the error "context canceled"
// and no data; nothing of it runs once Execute has returned.
//
// Every limit a request can reach is in ExecutorOptions. How concurrency,
// blocking resolvers, deferred values and batch loaders fit together is
// described in lib/graphql/README.md.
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
#include "graphql/execution/worker_pool.h"
#include "graphql/language/parser.h"
#include "graphql/type/schema.h"
#include "graphql/validation/validate.h"

namespace graphql {

// Twice the largest variable a request of 8 MiB can send: any value may be
// used once, or a small one many times.
inline constexpr uint64_t kMaxArgumentBytes = 16 * 1024 * 1024;

// The limits of requests, each with what a client gets past it.
struct ExecutorOptions {
  // Parsing: tokens of a document (comments included) and nesting of
  // selections, values and type references (language/parser.h). Past them: a
  // syntax error, no data.
  language::ParseOptions parse = [] {
    language::ParseOptions options;
    options.max_tokens = 20000;
    options.max_depth = 128;
    // Requests carry no schema: their comments are read past, not kept.
    options.comment_descriptions = false;
    return options;
  }();
  // Validation: errors before it stops with "Too many validation errors,
  // error limit reached. Validation aborted." (validation/validate.h).
  validation::ValidateOptions validate = {};
  // Variable coercion: errors, within one variable or across them, before it
  // stops with "Too many errors processing variables, error limit reached.
  // Execution aborted.". No data.
  size_t max_variable_errors = 50;
  // The size of those errors together (message, locations, path: about what
  // they add to the answer); the error that would pass it ends the list with
  // the same error.
  size_t max_variable_error_bytes = 64 * 1024;
  // The estimated cost of an operation, checked before any resolver runs
  // (execution/plan.h): every field counts 1, a field with a blocking
  // resolver blocking_field_cost, and what is below a list counts
  // list_size_estimate times per list level. Past max_cost: "The query's
  // estimated cost exceeds the cost limit of N.", no data.
  uint64_t max_cost = 10000;
  // The introspection (`__schema`, `__type` and what is below them) is
  // estimated the same way, lists included, apart from the rest: the query
  // that tools such as GraphiQL send for the whole schema estimates 40,000
  // to 50,000. Past max_introspection_cost: "The query's estimated introspection
  // cost exceeds the limit of N.", no data.
  uint64_t max_introspection_cost = 100000;
  uint64_t list_size_estimate = 10;
  uint64_t blocking_field_cost = 10;
  // The bytes that the coerced arguments of an operation hold together,
  // estimated before they are made (a variable counts wherever it is used;
  // fields with the same arguments share them). Checked once the cost is
  // within its limit. Past it: "The query's arguments exceed the size limit
  // of N bytes.", no data, no resolver runs.
  uint64_t max_argument_bytes = kMaxArgumentBytes;
  // The memory of the answer while it is built: its values and the texts it
  // holds (written out as JSON it is about as large, or smaller). Past it the
  // request stops: "The answer exceeds the size limit of N bytes.", no data.
  size_t max_answer_bytes = 32 * 1024 * 1024;
  // Field nesting in execution (fragments can nest deeper than a document).
  // Past it: the field error "The query is nested too deeply.".
  int max_depth = 128;
  // Blocking resolvers of one request running at the same time; the others
  // wait for one of them to end.
  size_t max_in_flight = 48;
  // A blocking resolver with nothing to run beside it (no other resolver
  // running, no loader with keys) runs on the request's own thread, without a
  // thread hand-off. Off by default: such calls then run on the callers'
  // threads, outside the bound of `workers`; and the request hands back sooner
  // after such a resolver, so background work that successive requests start
  // meets more closely (an application whose background work must keep the
  // order of its requests may see it overtaken).
  bool inline_lone_blocking = false;
  // Parsed and validated documents kept for requests that send the same query
  // text again (Prepare): at most max_cached_documents of them, holding at
  // most max_cached_query_bytes together (their text and syntax tree); the
  // least recently used goes first. A document holding more than a tenth of
  // the bytes is not kept. 0 keeps none. Only documents that validated are
  // kept, and a text only when it comes the second time, so that one-off
  // texts do not push out those that come back.
  size_t max_cached_documents = 0;
  size_t max_cached_query_bytes = 0;
  // The threads of blocking resolvers and batches; by default the pool of the
  // whole process, at most kMaxWorkerThreads threads (worker_pool.h).
  std::shared_ptr<WorkerPool> workers = WorkerPool::Shared();
};

// A parsed and validated document, ready to run. Shared by the requests that
// send the same query text, so it is never changed.
struct PreparedDocument {
  // Null when the text did not parse.
  std::shared_ptr<const language::Document> document;
  // The syntax error or the validation errors; a document with any never runs.
  std::vector<GraphQLError> errors;
  // Every field the document selects is `__typename` or a field of the
  // introspection (`__schema`, `__type` and what is below them): it resolves
  // from the schema in memory, never blocks and never changes threads.
  bool introspection_only = false;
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

  // Parses and validates query, or finds it among the documents kept from
  // earlier requests (ExecutorOptions::max_cached_documents). Thread-safe.
  std::shared_ptr<const PreparedDocument> Prepare(std::string_view query) const;
  // Executes a prepared document as Execute does after parsing and
  // validating: its errors, if any, are the answer.
  ExecutionResult ExecutePrepared(const base::Context& ctx, const PreparedDocument& prepared,
                                  std::string_view operation_name, const boost::json::object& variables) const;
  // Documents kept right now, and the bytes they hold (for tests and monitoring).
  size_t cached_documents() const;
  size_t cached_document_bytes() const;

  // Validates and executes an already parsed document (the operation picked
  // as by Execute).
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
                      const language::Document& document, std::string_view operation_name,
                      const boost::json::object& inputs) const;
  // Run once the document is known to be valid.
  ExecutionResult RunValid(const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                           const language::Document& document, std::string_view operation_name,
                           const boost::json::object& inputs) const;
  std::shared_ptr<const PreparedDocument> PrepareUncached(std::string_view query) const;

  std::shared_ptr<const Schema> schema_;
  ExecutorOptions options_;
  std::unique_ptr<Internals> internals_;
};

}  // namespace graphql
