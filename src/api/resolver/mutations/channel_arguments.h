// The argument records of the channel mutations. A nullable input field is an
// optional member: left out and null are both none, which the resolver tells
// apart from an empty string or false.
#pragma once

#include <optional>
#include <string>

#include "graphql/execution/record.h"

namespace taldex::api::mutations {

// input ChannelAddInput
struct ChannelAddInput {
  std::string name;
  std::optional<bool> logged;
  std::optional<bool> hub;
  std::optional<std::string> eventName;
  std::optional<std::string> locationName;

  static ChannelAddInput FromRecord(const graphql::Record& record);
};

// input ChannelEditInput: the same fields; name selects the channel.
struct ChannelEditInput {
  std::string name;
  std::optional<bool> logged;
  std::optional<bool> hub;
  std::optional<std::string> eventName;
  std::optional<std::string> locationName;

  static ChannelEditInput FromRecord(const graphql::Record& record);
};

// addChannel(input: ChannelAddInput!)
struct AddChannelArgs {
  ChannelAddInput input;

  static AddChannelArgs FromRecord(const graphql::Record& record);
};

// editChannel(input: ChannelEditInput!)
struct EditChannelArgs {
  ChannelEditInput input;

  static EditChannelArgs FromRecord(const graphql::Record& record);
};

// removeChannel(name: String!)
struct RemoveChannelArgs {
  std::string name;

  static RemoveChannelArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::mutations
