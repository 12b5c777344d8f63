// The stored form of characters (layout in character.h), for this package only.
#pragma once

#include <vector>

#include "base/result.h"
#include "model/character/character.h"
#include "mongo/collection.h"
#include "mongo/doc.h"

namespace taldex::character::internal {

// "common.characters", as the set-up function opened it.
const mongo::Collection& Characters();
// "scrivo3.logs", read only for the character IDs that logs list.
const mongo::Collection& Logs();

mongo::Doc Encode(const Character& character);
base::Result<Character> Decode(mongo::DocView doc);
// Each character once, in the order first met: a query over the nicks index
// may yield a document once per matching nick.
// The matching characters, each once at its first place, decoded as the
// read delivers them.
base::Result<std::vector<Character>> FindAll(mongo::DocView filter);

}  // namespace taldex::character::internal
