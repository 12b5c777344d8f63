// What an Executor keeps besides its schema and options: the bound resolvers
// indexed by type and field. Internal to the execution library.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "graphql/execution/bindings.h"
#include "graphql/execution/document_cache.h"
#include "graphql/execution/executor.h"
#include "graphql/type/schema.h"

namespace graphql {

namespace detail {

// The resolvers of one object type: by FieldDef::index.
struct TypeResolvers {
  const ObjectBinding* binding = nullptr;
  std::vector<const FieldBinding*> fields;
  // The object answering the fields when the type is a root operation type.
  std::shared_ptr<const void> root;
};

}  // namespace detail

struct Executor::Internals {
  Bindings bindings;
  std::unordered_map<const Type*, detail::TypeResolvers> resolvers;
  std::unique_ptr<detail::DocumentCache> documents;
};

namespace detail {

// Runs one operation of a document whose variables are already coerced.
ExecutionResult ExecuteOperation(const Executor& executor, const Executor::Internals& internals,
                                 const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                                 const language::Document& document, const language::OperationDefinition& operation,
                                 boost::json::object variables);

}  // namespace detail
}  // namespace graphql
