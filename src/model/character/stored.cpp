/*
 * Translates characters to and from their stored documents and runs the queries that return
 * several of them. FindAll decodes during the read and then removes repeats by ID, so its callers
 * need not do so themselves.
 */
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
  // A missing _id makes the decode fail, since updates and deletes address the document by it; the
  // other keys may be absent and then leave their members empty.
  read.Required("_id", character.ID)
      .Optional("nicks", character.Nicks)
      .Optional("name", character.Name)
      .Optional("shortName", character.ShortName)
      .Optional("author", character.Author)
      .Optional("description", character.Description);
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return character;
}

base::Result<std::vector<Character>> FindAll(mongo::DocView filter) {
  auto characters = Characters().FindAs<Character>(filter, Decode);
  if (!characters) return characters;
  // A query over the nicks index may yield a character once per matching
  // nick; each counts once, at its first place.
  std::unordered_set<std::string> seen;
  // Both containers are sized for the case without repeats, so neither has to grow in the loop.
  seen.reserve(characters->size());
  std::vector<Character> unique;
  unique.reserve(characters->size());
  // A character holding two of the nicks asked for may arrive twice; the second insert of its ID
  // reports false and that copy is skipped. The set takes its own copy of the ID before the
  // character is moved.
  for (Character& c : *characters)
    if (seen.insert(c.ID).second) unique.push_back(std::move(c));
  return unique;
}

}  // namespace taldex::character::internal
