/*
 * Adds a post to an existing log through RunWrite. The log is what gets loaded, while the new post
 * is what the apply step returns and what the change and follow-up steps receive. The time is
 * parsed ahead of the look-up, as parse_before_load asks.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"
#include "base/time.h"
#include "model/log/derivation.h"

namespace taldex::api::mutations {

base::Result<types::PostResolver> MutationResolver::AddPost(const base::Context& ctx, const PostAddArgs& args) const {
  const AddPostInput& input = args.input;
  return RunWrite<types::PostResolver, log::Log, base::Time>(
      ctx, {
               .permissions = {"post.add"},
               .parse_before_load = true,
               .parse = [&] { return base::ParseRFC3339(input.time); },
               .load = [&] { return log::FindID(input.logId); },
               .apply = [&](log::Log found, base::Time time, const session::User&) {
                 // The post is made by the loaded log, which ties it to that log without passing
                 // the ID again.
                 return found.NewPost(time, input.kind, input.nick, input.text);
               },
               .change = [](const log::Post& added) {
                 // Taken from the created post, since its position is not part of the input.
                 return ChangeRecord{"Post", "add", added.ID,
                                     {{"logId", added.LogID},
                                      {"time", added.Time},
                                      {"kind", added.Kind},
                                      {"nick", added.Nick},
                                      {"text", added.Text},
                                      {"position", added.Position}}};
               },
               .follow_up = [](const log::Post& added) { log::UpdateCharactersInBackground(added.LogID); },
           });
}

}  // namespace taldex::api::mutations
