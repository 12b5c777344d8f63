/*
 * Edits a story by handing RunWrite the parts of one write: a date to parse, a story to load, an
 * owner to hold against the user, the edit itself and the change to record. The story found by the
 * input's ID goes through the edit, and the edited one supplies the ID of the change.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::StoryResolver> MutationResolver::EditStory(const base::Context& ctx,
                                                               const EditStoryArgs& args) const {
  // An alias, not a copy. The lambdas below capture it by reference, so they are valid only while
  // args lives and must not be kept for later.
  const StoryEditInput& input = args.input;
  // The third template argument is the parsed value that apply takes as its second parameter, so
  // the two must change together.
  return RunWrite<types::StoryResolver, story::Story, std::optional<base::Time>>(
      ctx, {
               .permissions = {"member", "story.edit"},
               .parse = [&] { return resolver::ParseOptionalTime(input.fictionalDate); },
               .load = [&] { return story::FindID(input.id); },
               .author = [](const story::Story& edited) { return std::optional(edited.Author); },
               .override_permissions = {"story.edit"},
               .apply = [&](story::Story edited, std::optional<base::Time> fictional_date,
                            const session::User&) -> base::Result<story::Story> {
                 // listed goes before open here, while the input struct declares open first. Both
                 // are optional booleans, so a swap would compile unnoticed.
                 auto status = edited.Edit(input.name, input.category, input.listed, input.open, fictional_date);
                 if (!status) return base::Fail(status.error());
                 // edited is a by-value parameter, so the edited state gets out only by being
                 // returned.
                 return edited;
               },
               // The input as sent (the author too, which changes no owner),
               // whether or not it changed anything.
               .change = [&](const story::Story& edited) {
                 return ChangeRecord{"Story", "edit", edited.ID,
                                     {{"name", input.name},
                                      {"category", input.category},
                                      {"author", input.author},
                                      {"fictionalDate", input.fictionalDate},
                                      {"open", input.open},
                                      {"listed", input.listed}}};
               },
           });
}

}  // namespace taldex::api::mutations
