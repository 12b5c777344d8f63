/*
 * Edits a log through RunWrite under the log.edit permission alone: no author step is given, so
 * who owns the log plays no part in the request. The log is loaded by ID, edited as a copy and
 * returned.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::LogResolver> MutationResolver::EditLog(const base::Context& ctx, const LogEditArgs& args) const {
  const LogEditInput& input = args.input;
  return RunWrite<types::LogResolver>(
      ctx, {
               .permissions = {"log.edit"},
               .load = [&] { return log::FindID(input.id); },
               .apply = [&](log::Log edited, const session::User&) -> base::Result<log::Log> {
                 // The optionals are passed on as sent, so an open flag left out stays distinct
                 // from false.
                 if (auto status = edited.Edit(input.title, input.event, input.description, input.open); !status)
                   return base::Fail(status.error());
                 return edited;
               },
               // The input as sent, whether or not it changed anything.
               .change = [&](const log::Log& edited) {
                 // The channel comes from the loaded log, to give context to the edit; the other
                 // values may be none.
                 return ChangeRecord{"Log", "edit", edited.ID,
                                     {{"channel", edited.Channel},
                                      {"title", input.title},
                                      {"event", input.event},
                                      {"description", input.description},
                                      {"open", input.open}}};
               },
           });
}

}  // namespace taldex::api::mutations
