/*
 * Answers the character query by whichever one of the two identifiers the client gave.
 */
#include "api/resolver/queries/errors.h"
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<types::CharacterResolver> QueryResolver::Character(const base::Context&,
                                                                const CharacterArgs& args) const {
  // Equal flags mean both or neither. Past this test exactly one is set, so *args.nick is valid
  // when id is none.
  if (args.id.has_value() == args.nick.has_value()) return base::Fail(kCharacterByIDOrNick);
  auto found = args.id ? character::FindID(*args.id) : character::FindNick(*args.nick);
  if (!found) return base::Fail(found.error());
  return types::CharacterResolver(std::move(*found));
}

}  // namespace taldex::api::queries
