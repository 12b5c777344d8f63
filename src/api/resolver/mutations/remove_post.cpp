/*
 * Removes a post by ID without a load part: log::RemovePost does the work and yields the removed
 * post, which the change and the follow-up read.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"
#include "model/log/derivation.h"

namespace taldex::api::mutations {

base::Result<types::PostResolver> MutationResolver::RemovePost(const base::Context& ctx,
                                                               const PostRemoveArgs& args) const {
  // apply ignores its post argument, as nothing is loaded. The post it returns must carry its
  // LogID, which tells the follow-up whose characters to derive again.
  return RunWrite<types::PostResolver>(
      ctx, {
               .permissions = {"post.remove"},
               .apply = [&](log::Post, const session::User&) { return log::RemovePost(args.id); },
               .change = [](const log::Post& removed) {
                 return ChangeRecord{"Post", "remove", removed.ID, {{"logId", removed.LogID}}};
               },
               .follow_up = [](const log::Post& removed) { log::UpdateCharactersInBackground(removed.LogID); },
           });
}

}  // namespace taldex::api::mutations
