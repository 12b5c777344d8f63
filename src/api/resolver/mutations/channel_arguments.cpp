/*
 * Turns the engine's generic records into the typed arguments of the channel mutations. Each
 * argument record with an input unwraps the nested "input" record and passes it to that input's
 * own FromRecord; removal reads its name directly.
 */
#include "api/resolver/mutations/channel_arguments.h"

namespace taldex::api::mutations {
namespace {

// Serves both input types, which must keep these members in this order, as designated initializers
// follow declaration order. A field that only one of them has cannot be set here.
template <class Input>
Input ChannelFields(const graphql::Record& record) {
  return {.name = record.Required<std::string>("name"),
          .logged = record.Optional<bool>("logged"),
          .hub = record.Optional<bool>("hub"),
          .eventName = record.Optional<std::string>("eventName"),
          .locationName = record.Optional<std::string>("locationName")};
}

}  // namespace

ChannelAddInput ChannelAddInput::FromRecord(const graphql::Record& record) {
  return ChannelFields<ChannelAddInput>(record);
}

ChannelEditInput ChannelEditInput::FromRecord(const graphql::Record& record) {
  return ChannelFields<ChannelEditInput>(record);
}

AddChannelArgs AddChannelArgs::FromRecord(const graphql::Record& record) {
  return {.input = ChannelAddInput::FromRecord(record.Required<graphql::Record>("input"))};
}

EditChannelArgs EditChannelArgs::FromRecord(const graphql::Record& record) {
  return {.input = ChannelEditInput::FromRecord(record.Required<graphql::Record>("input"))};
}

RemoveChannelArgs RemoveChannelArgs::FromRecord(const graphql::Record& record) {
  return {.name = record.Required<std::string>("name")};
}

}  // namespace taldex::api::mutations
