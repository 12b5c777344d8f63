// The argument records of the character mutations. A nullable input field is
// an optional member: left out and null are both none.
#pragma once

#include <optional>
#include <string>

#include "graphql/execution/record.h"

namespace taldex::api::mutations {

// input CharacterAddInput
struct CharacterAddInput {
  std::string nick;
  std::string name;
  std::optional<std::string> shortName;
  std::optional<std::string> description;
  std::optional<std::string> author;

  static CharacterAddInput FromRecord(const graphql::Record& record);
};

// input CharacterNickInput
struct CharacterNickInput {
  std::string id;
  std::string nick;

  static CharacterNickInput FromRecord(const graphql::Record& record);
};

// input CharacterEditInput
struct CharacterEditInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> shortName;
  std::optional<std::string> description;

  static CharacterEditInput FromRecord(const graphql::Record& record);
};

// addCharacter(input: CharacterAddInput!)
struct AddCharacterArgs {
  CharacterAddInput input;

  static AddCharacterArgs FromRecord(const graphql::Record& record);
};

// addCharacterNick(input: CharacterNickInput!) and removeCharacterNick(input: CharacterNickInput!)
struct CharacterNickArgs {
  CharacterNickInput input;

  static CharacterNickArgs FromRecord(const graphql::Record& record);
};

// editCharacter(input: CharacterEditInput!)
struct EditCharacterArgs {
  CharacterEditInput input;

  static EditCharacterArgs FromRecord(const graphql::Record& record);
};

// removeCharacter(id: String!)
struct RemoveCharacterArgs {
  std::string id;

  static RemoveCharacterArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::mutations
