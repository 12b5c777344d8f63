/*
 * Looks one story up by its ID and wraps it; a failed lookup passes its error on unchanged.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<types::StoryResolver> QueryResolver::Story(const base::Context&, const StoryArgs& args) const {
  auto found = story::FindID(args.id);
  if (!found) return base::Fail(found.error());
  return types::StoryResolver(std::move(*found));
}

}  // namespace taldex::api::queries
