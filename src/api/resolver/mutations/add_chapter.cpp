#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::ChapterResolver> MutationResolver::AddChapter(const base::Context& ctx,
                                                                  const AddChapterArgs& args) const {
  const ChapterAddInput& input = args.input;
  // Neither the story's owner nor its open flag is checked: any member may
  // add a chapter, and the model logs a warning when that breaks the flag.
  return RunWrite<types::ChapterResolver, story::Story, base::Time>(
      ctx, {
               .permissions = {"member", "chapter.add"},
               .parse = [&] { return resolver::ParseTimeOrZero(input.fictionalDate); },
               .load = [&] { return story::FindID(input.storyId); },
               // Crediting the chapter to another author.
               .author = [&](const story::Story&) { return input.author; },
               .override_permissions = {"chapter.add"},
               .apply = [&](story::Story book, base::Time fictional_date, const session::User& user) {
                 return book.AddChapter(input.title, input.author.value_or(user.ID), input.source, base::Now(),
                                        fictional_date);
               },
               .change = [&](const story::Chapter& added) {
                 return ChangeRecord{"Chapter", "add", added.ID,
                                     {{"title", input.title},
                                      {"author", added.Author},
                                      {"fictionalDate", added.FictionalDate}}};
               },
           });
}

}  // namespace taldex::api::mutations
