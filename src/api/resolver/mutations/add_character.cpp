/*
 * Creates a character through RunWrite, owned by the named author or else by the caller. The
 * author step passes on the requested owner, which is none when the input names nobody. Once
 * written, the character is recorded as a change and a character update is scheduled.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"
#include "model/log/derivation.h"

namespace taldex::api::mutations {

base::Result<types::CharacterResolver> MutationResolver::AddCharacter(const base::Context& ctx,
                                                                      const AddCharacterArgs& args) const {
  const CharacterAddInput& input = args.input;
  return RunWrite<types::CharacterResolver>(
      ctx, {
               .permissions = {"member", "character.add"},
               // Only an owner other than the caller is tested.
               .author = [&](const character::Character&) { return input.author; },
               .override_permissions = {"character.add"},
               .apply = [&](character::Character, const session::User& user) {
                 // Without an author the caller's own ID becomes the owner.
                 return character::New(input.nick, input.name, input.shortName.value_or(""),
                                       input.author.value_or(user.ID), input.description.value_or(""));
               },
               .change = [](const character::Character& added) {
                 // Reading front() relies on character::New leaving at least one nick in the list,
                 // the one given in the input.
                 return ChangeRecord{"Character", "add", added.ID,
                                     {{"name", added.Name}, {"nick", added.Nicks.front()}, {"author", added.Author}}};
               },
               .follow_up = [](const character::Character&) { log::ScheduleCharacterUpdate(); },
           });
}

}  // namespace taldex::api::mutations
