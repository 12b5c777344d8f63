/*
 * Removes a log found by ID through RunWrite, with "log.remove" as the only permission named and
 * no author part.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::LogResolver> MutationResolver::RemoveLog(const base::Context& ctx,
                                                             const RemoveLogArgs& args) const {
  return RunWrite<types::LogResolver>(
      ctx, {
               .permissions = {"log.remove"},
               .load = [&] { return log::FindID(args.id); },
               .apply = [](log::Log removed, const session::User&) -> base::Result<log::Log> {
                 if (auto status = removed.Remove(); !status) return base::Fail(status.error());
                 // The removed log is returned for the answer and for the ID in the change. That
                 // single Log/remove change is the only one described here, though the log's posts
                 // go too.
                 return removed;
               },
               .change = [](const log::Log& removed) { return ChangeRecord{"Log", "remove", removed.ID}; },
           });
}

}  // namespace taldex::api::mutations
