/*
 * Creates a channel from the addChannel input through RunWrite, under the channel.add permission.
 * Nothing is parsed or loaded, so the channel handed to the apply step is ignored.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::ChannelResolver> MutationResolver::AddChannel(const base::Context& ctx,
                                                                  const AddChannelArgs& args) const {
  const ChannelAddInput& input = args.input;
  return RunWrite<types::ChannelResolver>(
      ctx, {
               .permissions = {"channel.add"},
               .apply = [&](channel::Channel, const session::User&) {
                 // Flags left out become false and names left out become empty strings.
                 return channel::New(input.name, input.logged.value_or(false), input.hub.value_or(false),
                                     input.eventName.value_or(""), input.locationName.value_or(""));
               },
               .change = [&](const channel::Channel& added) {
                 // The flags come from the created channel, defaults included, while location and
                 // event come from the input, so one left out is recorded as none, not as "".
                 return ChangeRecord{"Channel", "add", added.Name,
                                     {{"logged", added.Logged},
                                      {"hub", added.Hub},
                                      {"location", input.locationName},
                                      {"event", input.eventName}}};
               },
           });
}

}  // namespace taldex::api::mutations
