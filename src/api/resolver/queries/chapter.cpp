/*
 * Answers the chapter query: finds the chapter by ID, passes the model's error on, or wraps the
 * record.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<types::ChapterResolver> QueryResolver::Chapter(const base::Context&, const ChapterArgs& args) const {
  auto found = story::FindChapterID(args.id);
  if (!found) return base::Fail(found.error());
  return types::ChapterResolver(std::move(*found));
}

}  // namespace taldex::api::queries
