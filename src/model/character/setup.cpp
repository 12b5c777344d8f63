// Set-up of "common.characters": the handles, three plain indexes, and the
// unique nick index and the description's text index that the package needs.
#include "model/character/stored.h"

#include <mutex>

#include "store/store.h"

namespace taldex::character {
namespace internal {
namespace {

mongo::Collection characters;
mongo::Collection logs;

void setupCharacters(const mongo::Database& db) {
  characters = db.GetCollection("common.characters");
  logs = db.GetCollection("scrivo3.logs");
  for (const char* key : {"name", "shortName", "author"}) store::EnsureIndex(characters, mongo::Index({key}));
  store::EnsureIndexOrExit(characters, mongo::Index({"nicks"}).Unique().DropDups(), "init common.characters:");
  store::EnsureIndexOrExit(characters, mongo::Index({"description"}).Text(), "init common.characters:");
}

}  // namespace

const mongo::Collection& Characters() { return characters; }
const mongo::Collection& Logs() { return logs; }

}  // namespace internal

void Register() {
  static std::once_flag registered;
  std::call_once(registered, [] { store::HandleInit(internal::setupCharacters); });
}

}  // namespace taldex::character
