/*
 * Answers the channels query by handing the filter's fields to the model and wrapping each listed
 * record in order.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<std::vector<types::ChannelResolver>> QueryResolver::Channels(const base::Context&,
                                                                          const ChannelsArgs& args) const {
  // With no filter the three fields are none, so List gets the same call as for {}.
  const ChannelsFilter filter = args.filter.value_or(ChannelsFilter{});
  auto listed = channel::List(filter.logged, filter.eventName, filter.locationName);
  if (!listed) return base::Fail(listed.error());
  std::vector<types::ChannelResolver> channels;
  channels.reserve(listed->size());
  for (channel::Channel& found : *listed) channels.emplace_back(std::move(found));
  return channels;
}

}  // namespace taldex::api::queries
