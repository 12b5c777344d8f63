/*
 * Answers the two nullable fields of Channel and binds them with the plain ones. The record keeps
 * an unset event or location as an empty string, which NullIfEmpty turns into a GraphQL null.
 */
#include "api/resolver/types/channel_resolver.h"

#include "api/resolver/types/values.h"

namespace taldex::api::types {

std::optional<std::string> ChannelResolver::EventName() const { return NullIfEmpty(C.Event); }

std::optional<std::string> ChannelResolver::LocationName() const { return NullIfEmpty(C.Location); }

void ChannelResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<ChannelResolver>("Channel")
      .Field("name", &ChannelResolver::Name)
      .Field("logged", &ChannelResolver::Logged)
      .Field("hub", &ChannelResolver::Hub)
      .Field("eventName", &ChannelResolver::EventName)
      .Field("locationName", &ChannelResolver::LocationName);
}

}  // namespace taldex::api::types
