/*
 * Lists the tags of the store and moves each into its wrapper, keeping their order; a failed read
 * returns its error.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<std::vector<types::TagResolver>> QueryResolver::Tags(const base::Context&) const {
  auto listed = story::ListTags();
  if (!listed) return base::Fail(listed.error());
  std::vector<types::TagResolver> tags;
  tags.reserve(listed->size());
  for (story::Tag& tag : *listed) tags.emplace_back(std::move(tag));
  return tags;
}

}  // namespace taldex::api::queries
