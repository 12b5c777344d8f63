/*
 * Answers the file query: finds the file by ID without consulting the session, then wraps the
 * record.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<types::FileResolver> QueryResolver::File(const base::Context&, const FileArgs& args) const {
  auto found = file::FindID(args.id);
  if (!found) return base::Fail(found.error());
  return types::FileResolver(std::move(*found));
}

}  // namespace taldex::api::queries
