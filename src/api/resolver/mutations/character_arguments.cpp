/*
 * Turns the engine's generic records into the typed arguments of the character mutations. The add,
 * nick and edit arguments unwrap a nested "input" record and leave its fields to the input type,
 * while removal takes a bare ID. Required and Optional mirror which members are plain and which
 * are std::optional.
 */
#include "api/resolver/mutations/character_arguments.h"

namespace taldex::api::mutations {

// The initializers must follow the member order of the struct, so nick stays ahead of name.
CharacterAddInput CharacterAddInput::FromRecord(const graphql::Record& record) {
  return {.nick = record.Required<std::string>("nick"),
          .name = record.Required<std::string>("name"),
          .shortName = record.Optional<std::string>("shortName"),
          .description = record.Optional<std::string>("description"),
          .author = record.Optional<std::string>("author")};
}

CharacterNickInput CharacterNickInput::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id"), .nick = record.Required<std::string>("nick")};
}

// Only the ID is required, so an edit may name just the fields it means to change.
CharacterEditInput CharacterEditInput::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id"),
          .name = record.Optional<std::string>("name"),
          .shortName = record.Optional<std::string>("shortName"),
          .description = record.Optional<std::string>("description")};
}

AddCharacterArgs AddCharacterArgs::FromRecord(const graphql::Record& record) {
  return {.input = CharacterAddInput::FromRecord(record.Required<graphql::Record>("input"))};
}

CharacterNickArgs CharacterNickArgs::FromRecord(const graphql::Record& record) {
  return {.input = CharacterNickInput::FromRecord(record.Required<graphql::Record>("input"))};
}

EditCharacterArgs EditCharacterArgs::FromRecord(const graphql::Record& record) {
  return {.input = CharacterEditInput::FromRecord(record.Required<graphql::Record>("input"))};
}

RemoveCharacterArgs RemoveCharacterArgs::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id")};
}

}  // namespace taldex::api::mutations
