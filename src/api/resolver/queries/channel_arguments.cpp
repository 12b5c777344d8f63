/*
 * Converts the GraphQL records of the channel queries into typed arguments, with the nested filter
 * going through its own FromRecord.
 */
#include "api/resolver/queries/channel_arguments.h"

namespace taldex::api::queries {

ChannelArgs ChannelArgs::FromRecord(const graphql::Record& record) {
  return {.name = record.Required<std::string>("name")};
}

ChannelsFilter ChannelsFilter::FromRecord(const graphql::Record& record) {
  return {.logged = record.Optional<bool>("logged"),
          .eventName = record.Optional<std::string>("eventName"),
          .locationName = record.Optional<std::string>("locationName")};
}

ChannelsArgs ChannelsArgs::FromRecord(const graphql::Record& record) {
  ChannelsArgs args;
  // A filter of {} still sets args.filter, with its three fields none; a missing or null one
  // leaves it unset.
  if (auto filter = record.Optional<graphql::Record>("filter")) args.filter = ChannelsFilter::FromRecord(*filter);
  return args;
}

}  // namespace taldex::api::queries
