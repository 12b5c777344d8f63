/*
 * Answers the post query: finds the post by identifier, passes the model's error on, or wraps the
 * record.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<types::PostResolver> QueryResolver::Post(const base::Context&, const PostArgs& args) const {
  auto found = log::FindPostID(args.id);
  if (!found) return base::Fail(found.error());
  return types::PostResolver(std::move(*found));
}

}  // namespace taldex::api::queries
