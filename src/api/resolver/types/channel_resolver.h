// The wrapper of the GraphQL type Channel.
#pragma once

#include <optional>
#include <string>

#include "graphql/execution/bindings.h"
#include "model/channel/channel.h"

namespace taldex::api::types {

// Answers the fields of Channel from its own copy of a channel record.
class ChannelResolver {
 public:
  using Record = channel::Channel;

  explicit ChannelResolver(channel::Channel channel) : C(std::move(channel)) {}

  const std::string& Name() const { return C.Name; }
  bool Logged() const { return C.Logged; }
  bool Hub() const { return C.Hub; }
  // Null when the channel belongs to no event.
  std::optional<std::string> EventName() const;
  // Null when the channel stands for no location.
  std::optional<std::string> LocationName() const;

  // Binds the fields of Channel to this wrapper.
  static void Bind(graphql::Bindings& bindings);

  channel::Channel C;
};

}  // namespace taldex::api::types
