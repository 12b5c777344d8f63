// The wrapper of the GraphQL type Character.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphql/execution/bindings.h"
#include "model/character/character.h"

namespace taldex::api::types {

// Answers the fields of Character from a character record of its own or one
// it shares with other wrappers (the loader's, read once per request).
class CharacterResolver {
 public:
  using Record = character::Character;

  explicit CharacterResolver(character::Character character)
      : character_(std::make_shared<const character::Character>(std::move(character))) {}
  explicit CharacterResolver(std::shared_ptr<const character::Character> character)
      : character_(std::move(character)) {}

  const std::string& ID() const { return character_->ID; }
  // The primary nick, the first one; null when the character holds none.
  std::optional<std::string> Nick() const;
  // In stored order.
  const std::vector<std::string>& Nicks() const { return character_->Nicks; }
  const std::string& Author() const { return character_->Author; }
  const std::string& Name() const { return character_->Name; }
  const std::string& ShortName() const { return character_->ShortName; }
  const std::string& Description() const { return character_->Description; }

  // Binds the fields of Character to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  std::shared_ptr<const character::Character> character_;
};

}  // namespace taldex::api::types
