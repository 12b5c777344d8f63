/*
 * Derives the primary nick of a character and binds the fields of Character.
 */
#include "api/resolver/types/character_resolver.h"

namespace taldex::api::types {

std::optional<std::string> CharacterResolver::Nick() const {
  // front() on an empty vector is undefined, so this check must come first. Nicks "Ann" and
  // "Annie" give "Ann", so reordering the list changes the primary nick.
  if (character_->Nicks.empty()) return std::nullopt;
  return character_->Nicks.front();
}

void CharacterResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<CharacterResolver>("Character")
      .Field("id", &CharacterResolver::ID)
      .Field("nick", &CharacterResolver::Nick)
      .Field("nicks", &CharacterResolver::Nicks)
      .Field("author", &CharacterResolver::Author)
      .Field("name", &CharacterResolver::Name)
      .Field("shortName", &CharacterResolver::ShortName)
      .Field("description", &CharacterResolver::Description);
}

}  // namespace taldex::api::types
