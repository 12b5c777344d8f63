// The checked schema of the archive, bound to the root resolver: what the
// "/graphql" endpoint runs requests with.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "api/resolver/resolver.h"
#include "base/result.h"
#include "graphql/execution/executor.h"

namespace taldex::api {

// Resolvers of one request that may run at the same time.
inline constexpr size_t kMaxResolversInFlight = 48;

// Parsed and validated documents kept for requests that repeat a query text:
// at most this many, holding at most kDocumentCacheBytes together (text and
// syntax tree: a query of 700 bytes holds about 22 KB), a document above a
// tenth of it parsed each time.
inline constexpr size_t kMaxCachedDocuments = 512;
inline constexpr size_t kDocumentCacheBytes = 8 * 1024 * 1024;

// Parses schema_text (schema::String() in the server), checks it, and checks
// that root answers every field of it. The error names what is wrong, e.g. a
// syntax error or `field "Query.channel" has no resolver`.
base::Result<std::shared_ptr<const graphql::Executor>> NewExecutor(std::string_view schema_text,
                                                                   const resolver::Resolver& root);

}  // namespace taldex::api
