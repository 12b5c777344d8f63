/*
 * Moves a post to another position through RunWrite: the post is found by ID, moved, then
 * recorded. There is no author part, so "post.move" is the only permission named.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::PostResolver> MutationResolver::MovePost(const base::Context& ctx,
                                                             const PostMoveArgs& args) const {
  const MovePostInput& input = args.input;
  return RunWrite<types::PostResolver>(
      ctx, {
               .permissions = {"post.move"},
               .load = [&] { return log::FindPostID(input.id); },
               .apply = [&](log::Post moved, const session::User&) -> base::Result<log::Post> {
                 // A failed move returns its error unchanged instead of a post.
                 if (auto status = moved.Move(input.toPosition); !status) return base::Fail(status.error());
                 return moved;
               },
               .change = [&](const log::Post& moved) {
                 // logId comes from the post but targetIndex from the input: a request for
                 // position 3 records 3.
                 return ChangeRecord{"Post", "move", moved.ID,
                                     {{"logId", moved.LogID}, {"targetIndex", input.toPosition}}};
               },
           });
}

}  // namespace taldex::api::mutations
