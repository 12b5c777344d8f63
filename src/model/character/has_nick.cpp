/*
 * Answers whether a character holds a nick by comparing it, case-folded, with the held ones.
 */
#include <algorithm>

#include "model/character/character.h"
#include "model/character/nick_fold.h"

namespace taldex::character {

bool Character::HasNick(std::string_view nick) const {
  return std::ranges::any_of(Nicks, [&](const std::string& held) { return SameNickIgnoringCase(held, nick); });
}

}  // namespace taldex::character
