/*
 * Creates a log through RunWrite from a date that must parse as RFC 3339. The parsed date is the
 * third template argument and reaches the apply step as its second parameter; no log is loaded, so
 * the first is ignored.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"
#include "base/time.h"

namespace taldex::api::mutations {

base::Result<types::LogResolver> MutationResolver::AddLog(const base::Context& ctx, const LogAddArgs& args) const {
  const LogAddInput& input = args.input;
  return RunWrite<types::LogResolver, log::Log, base::Time>(
      ctx, {
               .permissions = {"log.add"},
               .parse = [&] { return base::ParseRFC3339(input.date); },
               .apply = [&](log::Log, base::Time date, const session::User&) {
                 // Texts left out become empty strings, and a log is closed unless open is given
                 // as true.
                 return log::New(date, input.channel, input.title.value_or(""), input.event.value_or(""),
                                 input.description.value_or(""), input.open.value_or(false));
               },
               .change = [](const log::Log& added) {
                 // Read from the created log, so a title left out is recorded as "" here, not as
                 // none.
                 return ChangeRecord{"Log", "add", added.ID,
                                     {{"channel", added.Channel},
                                      {"title", added.Title},
                                      {"event", added.Event},
                                      {"description", added.Description},
                                      {"open", added.Open}}};
               },
           });
}

}  // namespace taldex::api::mutations
