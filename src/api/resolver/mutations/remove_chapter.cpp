/*
 * Removes a chapter through RunWrite: it is found by ID, its author is held against the user, and
 * the chapter is removed and recorded.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::ChapterResolver> MutationResolver::RemoveChapter(const base::Context& ctx,
                                                                     const RemoveByIDArgs& args) const {
  // "chapter.edit" appears twice on purpose of two rules: beside "member" it admits the user to
  // the mutation, and as the override it admits them to another author's chapter.
  return RunWrite<types::ChapterResolver>(
      ctx, {
               .permissions = {"member", "chapter.edit"},
               .load = [&] { return story::FindChapterID(args.id); },
               .author = [](const story::Chapter& removed) { return std::optional(removed.Author); },
               .override_permissions = {"chapter.edit"},
               .apply = [](story::Chapter removed, const session::User&) -> base::Result<story::Chapter> {
                 if (auto status = removed.Remove(); !status) return base::Fail(status.error());
                 // Returned after the removal, since the change still reads its ID.
                 return removed;
               },
               .change = [](const story::Chapter& removed) { return ChangeRecord{"Chapter", "remove", removed.ID}; },
           });
}

}  // namespace taldex::api::mutations
