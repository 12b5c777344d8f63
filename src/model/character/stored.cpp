#include "model/character/stored.h"

#include <unordered_set>

#include "mongo/builder.h"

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
  auto id = doc.GetString("_id");
  if (!id) return base::Fail(id.error());
  auto nicks = doc.GetOr<std::vector<std::string>>("nicks", {});
  if (!nicks) return base::Fail(nicks.error());
  Character character{std::move(*id), std::move(*nicks), {}, {}, {}, {}};
  const std::pair<const char*, std::string*> strings[] = {{"name", &character.Name},
                                                          {"shortName", &character.ShortName},
                                                          {"author", &character.Author},
                                                          {"description", &character.Description}};
  for (const auto& [key, field] : strings) {
    auto value = doc.GetOr<std::string>(key, "");
    if (!value) return base::Fail(value.error());
    *field = std::move(*value);
  }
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
