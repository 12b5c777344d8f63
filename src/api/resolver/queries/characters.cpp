/*
 * Answers the characters query through one of two model calls, then wraps the records so that they
 * share a single vector.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<std::vector<types::CharacterResolver>> QueryResolver::Characters(const base::Context&,
                                                                              const CharactersArgs& args) const {
  auto listed = [&] {
    if (!args.filter) return character::List();
    const CharactersFilter& filter = *args.filter;
    // Stands in for each list left out, so ListFilter gets the same value for a missing list as
    // for an empty one.
    const std::vector<std::string> none;
    return character::ListFilter(filter.ids.value_or(none), filter.nicks.value_or(none), filter.names.value_or(none),
                                 filter.author, filter.search, filter.logged);
  }();
  if (!listed) return base::Fail(listed.error());
  // One allocation holds every record; each wrapper shares its own.
  auto records = std::make_shared<const std::vector<character::Character>>(std::move(*listed));
  std::vector<types::CharacterResolver> characters;
  characters.reserve(records->size());
  // Each pointer aims at one element but shares ownership of the whole vector, so a single
  // surviving wrapper keeps all the records in memory.
  for (const character::Character& found : *records)
    characters.emplace_back(std::shared_ptr<const character::Character>(records, &found));
  return characters;
}

}  // namespace taldex::api::queries
