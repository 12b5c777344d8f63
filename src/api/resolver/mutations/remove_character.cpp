/*
 * Removes a character through RunWrite: it is found by ID, its author is held against the user,
 * and the character is removed and recorded. "member" admits the user, while someone else's
 * character takes "character.remove".
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::CharacterResolver> MutationResolver::RemoveCharacter(const base::Context& ctx,
                                                                         const RemoveCharacterArgs& args) const {
  return RunWrite<types::CharacterResolver>(
      ctx, {
               .permissions = {"member"},
               .load = [&] { return character::FindID(args.id); },
               .author = [](const character::Character& c) -> std::optional<std::string> { return c.Author; },
               .override_permissions = {"character.remove"},
               .apply = [](character::Character c, const session::User&) -> base::Result<character::Character> {
                 if (auto removed = c.Remove(); !removed) return base::Fail(removed.error());
                 // The copy in memory still holds the fields that the change below reads.
                 return c;
               },
               .change = [](const character::Character& c) {
                 // Name, author and nicks are recorded beside the ID, so the change tells by
                 // itself what was removed.
                 return ChangeRecord{"Character", "remove", c.ID,
                                     {{"name", c.Name}, {"author", c.Author}, {"nicks", c.Nicks}}};
               },
           });
}

}  // namespace taldex::api::mutations
