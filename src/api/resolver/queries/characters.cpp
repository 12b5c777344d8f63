#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<std::vector<types::CharacterResolver>> QueryResolver::Characters(const base::Context&,
                                                                              const CharactersArgs& args) const {
  auto listed = [&] {
    if (!args.filter) return character::List();
    const CharactersFilter& filter = *args.filter;
    const std::vector<std::string> none;
    return character::ListFilter(filter.ids.value_or(none), filter.nicks.value_or(none), filter.names.value_or(none),
                                 filter.author, filter.search, filter.logged);
  }();
  if (!listed) return base::Fail(listed.error());
  std::vector<types::CharacterResolver> characters;
  characters.reserve(listed->size());
  for (character::Character& found : *listed) characters.emplace_back(std::move(found));
  return characters;
}

}  // namespace taldex::api::queries
