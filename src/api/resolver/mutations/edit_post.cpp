/*
 * Edits a post through RunWrite under the post.edit permission. The optional time is parsed ahead
 * of the look-up, then the post is loaded, edited as a copy and returned. The follow-up updates
 * characters for the log the post belongs to.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"
#include "base/time.h"
#include "model/log/derivation.h"

namespace taldex::api::mutations {
namespace {

// The time when one is given; none is no time.
base::Result<std::optional<base::Time>> ParseIfGiven(const std::optional<std::string>& text) {
  // A missing time is a success holding an empty optional, not a failure, so three outcomes stay
  // apart: none given, a valid time, and an error for text that does not parse.
  if (!text) return std::optional<base::Time>();
  auto time = base::ParseRFC3339(*text);
  if (!time) return base::Fail(time.error());
  return std::optional<base::Time>(*time);
}

}  // namespace

base::Result<types::PostResolver> MutationResolver::EditPost(const base::Context& ctx,
                                                             const PostEditArgs& args) const {
  const EditPostInput& input = args.input;
  return RunWrite<types::PostResolver, log::Post, std::optional<base::Time>>(
      ctx, {
               .permissions = {"post.edit"},
               .parse_before_load = true,
               .parse = [&] { return ParseIfGiven(input.time); },
               .load = [&] { return log::FindPostID(input.id); },
               .apply = [&](log::Post edited, std::optional<base::Time> time,
                            const session::User&) -> base::Result<log::Post> {
                 // An empty time reaches Edit as none, next to the other optionals as sent.
                 if (auto status = edited.Edit(time, input.kind, input.nick, input.text); !status)
                   return base::Fail(status.error());
                 return edited;
               },
               // The input as sent (the time as parsed, which succeeded above),
               // whether or not it changed anything.
               .change = [&](const log::Post& edited) {
                 // This step receives only the post, so the time is parsed again from the input.
                 // value_or unwraps the result to a plain optional: no time sent is recorded as
                 // none, even though the post has one.
                 return ChangeRecord{"Post", "edit", edited.ID,
                                     {{"time", ParseIfGiven(input.time).value_or(std::nullopt)},
                                      {"kind", input.kind},
                                      {"nick", input.nick},
                                      {"text", input.text}}};
               },
               .follow_up = [](const log::Post& edited) { log::UpdateCharactersInBackground(edited.LogID); },
           });
}

}  // namespace taldex::api::mutations
