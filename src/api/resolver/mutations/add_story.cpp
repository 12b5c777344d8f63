/*
 * Creates a story through RunWrite, credited to the named author or else to the caller. The
 * optional fictional date is parsed in its own step and handed to the apply step next to the user.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::StoryResolver> MutationResolver::AddStory(const base::Context& ctx,
                                                              const AddStoryArgs& args) const {
  const StoryAddInput& input = args.input;
  return RunWrite<types::StoryResolver, story::Story, base::Time>(
      ctx, {
               .permissions = {"member", "story.add"},
               .parse = [&] { return resolver::ParseTimeOrZero(input.fictionalDate); },
               // Posting the story under another author's name.
               .author = [&](const story::Story&) { return input.author; },
               .override_permissions = {"story.add"},
               .apply = [&](story::Story, base::Time fictional_date, const session::User& user) {
                 // The current time and the fictional date have the same type, so swapping these
                 // last two arguments would still compile. Listed and open are false unless given.
                 return story::New(input.name, input.author.value_or(user.ID), input.category,
                                   input.listed.value_or(false), input.open.value_or(false),
                                   resolver::ToTags(input.tags), base::Now(), fictional_date);
               },
               .change = [&](const story::Story& added) {
                 // The author is recorded as sent: a story added without one is stored under the
                 // caller's ID but recorded with none.
                 return ChangeRecord{"Story", "add", added.ID,
                                     {{"name", input.name}, {"category", input.category}, {"author", input.author}}};
               },
           });
}

}  // namespace taldex::api::mutations
