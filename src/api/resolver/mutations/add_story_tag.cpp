/*
 * Adds a tag to an existing story through RunWrite, with the stored author given for the ownership
 * test and story.edit as the override.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::StoryResolver> MutationResolver::AddStoryTag(const base::Context& ctx,
                                                                 const StoryTagArgs& args) const {
  // Converted once, so the tag that is added and the tag that is recorded are the same. The steps
  // below hold it by reference and must run before this method returns.
  const story::Tag tag = resolver::ToTag(args.input.tag);
  return RunWrite<types::StoryResolver>(
      ctx, {
               .permissions = {"member", "story.edit"},
               .load = [&] { return story::FindID(args.input.id); },
               .author = [](const story::Story& tagged) { return std::optional(tagged.Author); },
               .override_permissions = {"story.edit"},
               .apply = [&](story::Story tagged, const session::User&) -> base::Result<story::Story> {
                 // Changes the local copy, which is then returned as the result.
                 if (auto added = tagged.AddTag(tag); !added) return base::Fail(added.error());
                 return tagged;
               },
               .change = [&](const story::Story& tagged) {
                 return ChangeRecord{"Story", "add.tag", tagged.ID, {{"kind", tag.Kind}, {"name", tag.Name}}};
               },
           });
}

}  // namespace taldex::api::mutations
