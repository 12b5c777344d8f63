/*
 * Adds a nick to an existing character through RunWrite. The character is loaded by ID, its stored
 * author is given for the ownership test with character.edit as the override, and a character
 * update is scheduled afterwards.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"
#include "model/log/derivation.h"

namespace taldex::api::mutations {

base::Result<types::CharacterResolver> MutationResolver::AddCharacterNick(const base::Context& ctx,
                                                                          const CharacterNickArgs& args) const {
  const CharacterNickInput& input = args.input;
  return RunWrite<types::CharacterResolver>(
      ctx, {
               .permissions = {"member"},
               .load = [&] { return character::FindID(input.id); },
               .author = [](const character::Character& c) -> std::optional<std::string> { return c.Author; },
               .override_permissions = {"character.edit"},
               .apply = [&](character::Character c, const session::User&) -> base::Result<character::Character> {
                 // AddNick works on this step's own copy, so the copy has to be returned for the
                 // result to show the new nick. The explicit return type lets the failure and the
                 // character leave through the same lambda.
                 if (auto added = c.AddNick(input.nick); !added) return base::Fail(added.error());
                 return c;
               },
               // The nick as sent.
               .change = [&](const character::Character& c) {
                 return ChangeRecord{"Character", "add.nick", c.ID, {{"nick", input.nick}}};
               },
               .follow_up = [](const character::Character&) { log::ScheduleCharacterUpdate(); },
           });
}

}  // namespace taldex::api::mutations
