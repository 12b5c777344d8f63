/*
 * Answers the posts query with one model call for all the identifiers, then wraps each post found.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<std::vector<types::PostResolver>> QueryResolver::Posts(const base::Context&,
                                                                    const PostsArgs& args) const {
  auto listed = log::ListPostIDs(args.ids);
  if (!listed) return base::Fail(listed.error());
  std::vector<types::PostResolver> posts;
  // Sized by the posts found, which may be fewer than args.ids.
  posts.reserve(listed->size());
  for (log::Post& found : *listed) posts.emplace_back(std::move(found));
  return posts;
}

}  // namespace taldex::api::queries
