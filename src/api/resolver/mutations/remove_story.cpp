/*
 * Removes a story through RunWrite: it is found by ID, its author is held against the user, and
 * the story is removed and recorded. Another owner's story takes "story.remove".
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::StoryResolver> MutationResolver::RemoveStory(const base::Context& ctx,
                                                                 const RemoveByIDArgs& args) const {
  return RunWrite<types::StoryResolver>(
      ctx, {
               .permissions = {"member", "story.edit"},
               .load = [&] { return story::FindID(args.id); },
               .author = [](const story::Story& removed) { return std::optional(removed.Author); },
               .override_permissions = {"story.remove"},
               .apply = [](story::Story removed, const session::User&) -> base::Result<story::Story> {
                 // On failure the error goes back unchanged and no story is returned.
                 if (auto status = removed.Remove(); !status) return base::Fail(status.error());
                 // The object in memory outlives the removal and supplies the ID of the change.
                 return removed;
               },
               .change = [](const story::Story& removed) { return ChangeRecord{"Story", "remove", removed.ID}; },
           });
}

}  // namespace taldex::api::mutations
