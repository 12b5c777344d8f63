/*
 * Removes a channel through RunWrite, finding it by name rather than by ID. No author part is
 * given, so "channel.remove" is the only permission named.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::ChannelResolver> MutationResolver::RemoveChannel(const base::Context& ctx,
                                                                     const RemoveChannelArgs& args) const {
  return RunWrite<types::ChannelResolver>(
      ctx, {
               .permissions = {"channel.remove"},
               .load = [&] { return channel::FindName(args.name); },
               .apply = [](channel::Channel removed, const session::User&) -> base::Result<channel::Channel> {
                 if (auto status = removed.Remove(); !status) return base::Fail(status.error());
                 // The object in memory outlives the removal. It is returned so that the change
                 // record can still take the channel's name from it.
                 return removed;
               },
               .change = [](const channel::Channel& removed) { return ChangeRecord{"Channel", "remove", removed.Name}; },
           });
}

}  // namespace taldex::api::mutations
