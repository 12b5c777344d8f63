/*
 * Edits a channel through RunWrite under the channel.edit permission. The name in the input serves
 * to find the channel and is not passed to Edit, so this mutation offers no way to rename one.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::ChannelResolver> MutationResolver::EditChannel(const base::Context& ctx,
                                                                   const EditChannelArgs& args) const {
  const ChannelEditInput& input = args.input;
  return RunWrite<types::ChannelResolver>(
      ctx, {
               .permissions = {"channel.edit"},
               .load = [&] { return channel::FindName(input.name); },
               .apply = [&](channel::Channel edited, const session::User&) -> base::Result<channel::Channel> {
                 // The optionals go through unchanged, where adding a channel fills in defaults.
                 // That keeps "logged left out" apart from "logged: false", which value_or(false)
                 // would merge.
                 auto status = edited.Edit(input.logged, input.hub, input.eventName, input.locationName);
                 if (!status) return base::Fail(status.error());
                 return edited;
               },
               // The input as sent, whether or not it changed anything.
               .change = [&](const channel::Channel& edited) {
                 return ChangeRecord{"Channel", "edit", edited.Name,
                                     {{"logged", input.logged},
                                      {"hub", input.hub},
                                      {"location", input.locationName},
                                      {"event", input.eventName}}};
               },
           });
}

}  // namespace taldex::api::mutations
