/*
 * Builds the executor in two steps: the schema text is parsed, then bound to the root resolver's
 * fields with the fixed limits. A parse error returns before any binding is attempted, and the
 * outcome of Create is passed on as it is.
 */
#include "api/executor.h"

#include "graphql/type/schema.h"

namespace taldex::api {

base::Result<std::shared_ptr<const graphql::Executor>> NewExecutor(std::string_view schema_text,
                                                                   const resolver::Resolver& root) {
  auto schema = graphql::Schema::Parse(schema_text);
  if (!schema) return base::Fail(schema.error());
  return graphql::Executor::Create(std::move(*schema), root.Bindings(),
                                   graphql::ExecutorOptions{.max_in_flight = kMaxResolversInFlight,
                                                           .inline_lone_blocking = true,
                                                           .max_cached_documents = kMaxCachedDocuments,
                                                           .max_cached_query_bytes = kDocumentCacheBytes});
}

}  // namespace taldex::api
