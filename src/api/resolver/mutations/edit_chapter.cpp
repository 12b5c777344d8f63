/*
 * Edits a chapter through RunWrite: the optional fictional date is parsed, the chapter is loaded
 * by its own ID, and its author is given for the ownership test with chapter.edit as the override.
 * The parsed type is itself an optional, so a date left out reaches the apply step as none.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::ChapterResolver> MutationResolver::EditChapter(const base::Context& ctx,
                                                                   const EditChapterArgs& args) const {
  const ChapterEditInput& input = args.input;
  return RunWrite<types::ChapterResolver, story::Chapter, std::optional<base::Time>>(
      ctx, {
               .permissions = {"member", "chapter.edit"},
               .parse = [&] { return resolver::ParseOptionalTime(input.fictionalDate); },
               .load = [&] { return story::FindChapterID(input.id); },
               .author = [](const story::Chapter& edited) { return std::optional(edited.Author); },
               .override_permissions = {"chapter.edit"},
               .apply = [&](story::Chapter edited, std::optional<base::Time> fictional_date,
                            const session::User&) -> base::Result<story::Chapter> {
                 // Edits the local copy with the optionals as they came, and a failure leaves
                 // before that copy is returned.
                 auto status = edited.Edit(input.title, input.source, fictional_date);
                 if (!status) return base::Fail(status.error());
                 return edited;
               },
               // The input as sent; a given date is the instant it parsed to,
               // which the chapter now holds.
               .change = [&](const story::Chapter& edited) {
                 // Both arms are wrapped in change::Value because a time and nullptr share no
                 // type. With only a title sent, the date is recorded as null even if the chapter
                 // holds one.
                 return ChangeRecord{"Chapter", "edit", edited.ID,
                                     {{"title", input.title},
                                      {"source", input.source},
                                      {"fictionalDate", input.fictionalDate ? change::Value(edited.FictionalDate)
                                                                            : change::Value(nullptr)}}};
               },
           });
}

}  // namespace taldex::api::mutations
