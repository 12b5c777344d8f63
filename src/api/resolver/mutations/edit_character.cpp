/*
 * Edits a character's name, short name and description through RunWrite. The character is loaded
 * by ID and its stored author is given for the ownership test, with character.edit as the
 * override.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::CharacterResolver> MutationResolver::EditCharacter(const base::Context& ctx,
                                                                       const EditCharacterArgs& args) const {
  const CharacterEditInput& input = args.input;
  return RunWrite<types::CharacterResolver>(
      ctx, {
               .permissions = {"member"},
               .load = [&] { return character::FindID(input.id); },
               .author = [](const character::Character& c) -> std::optional<std::string> { return c.Author; },
               .override_permissions = {"character.edit"},
               .apply = [&](character::Character c, const session::User&) -> base::Result<character::Character> {
                 // Edit takes plain strings, so a field left out and one sent as "" both arrive as
                 // "" and cannot be told apart: sending only a name passes (name, "", "").
                 auto edited = c.Edit(input.name.value_or(""), input.shortName.value_or(""),
                                      input.description.value_or(""));
                 if (!edited) return base::Fail(edited.error());
                 return c;
               },
               // The values after the edit, changed or not.
               .change = [](const character::Character& c) {
                 // Read from the edited character, so fields that were not sent also show their
                 // current values.
                 return ChangeRecord{"Character", "edit", c.ID,
                                     {{"name", c.Name}, {"shortName", c.ShortName}, {"description", c.Description}}};
               },
           });
}

}  // namespace taldex::api::mutations
