// The argument records of the channel queries. A nullable argument or input
// field is an optional member: left out and null are both none, which the
// resolver tells apart from an empty string or false.
#pragma once

#include <optional>
#include <string>

#include "graphql/execution/record.h"

namespace taldex::api::queries {

// channel(name: String!)
struct ChannelArgs {
  std::string name;

  static ChannelArgs FromRecord(const graphql::Record& record);
};

// input ChannelsFilter
struct ChannelsFilter {
  std::optional<bool> logged;
  std::optional<std::string> eventName;
  std::optional<std::string> locationName;

  static ChannelsFilter FromRecord(const graphql::Record& record);
};

// channels(filter: ChannelsFilter)
struct ChannelsArgs {
  std::optional<ChannelsFilter> filter;

  static ChannelsArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::queries
