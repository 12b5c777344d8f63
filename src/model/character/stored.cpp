#include "model/character/stored.h"

#include <unordered_set>

#include "mongo/builder.h"
#include "mongo/fields.h"

namespace taldex::character::internal {

mongo::Doc Encode(const Character& character) {
  mongo::Builder doc;
  doc.Str("_id", character.ID)
      .Strings("nicks", character.Nicks)
      .Str("name", character.Name)
      .Str("shortName", character.ShortName)
      .Str("author", character.Author)
      .Str("description", character.Description);
  return std::move(doc).Build();
}

base::Result<Character> Decode(mongo::DocView doc) {
  Character character;
  mongo::FieldReader read(doc);
  read.Required("_id", character.ID)
      .Optional("nicks", character.Nicks)
      .Optional("name", character.Name)
      .Optional("shortName", character.ShortName)
      .Optional("author", character.Author)
      .Optional("description", character.Description);
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return character;
}

base::Result<std::vector<Character>> DecodeAll(const std::vector<mongo::Doc>& docs) {
  std::vector<Character> characters;
  characters.reserve(docs.size());
  std::unordered_set<std::string> seen;
  for (const mongo::Doc& doc : docs) {
    auto character = Decode(doc);
    if (!character) return base::Fail(character.error());
    if (seen.insert(character->ID).second) characters.push_back(std::move(*character));
  }
  return characters;
}

}  // namespace taldex::character::internal
