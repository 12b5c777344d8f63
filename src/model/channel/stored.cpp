#include "model/channel/stored.h"

#include "mongo/builder.h"

namespace taldex::channel::internal {

mongo::Doc Encode(const Channel& channel) {
  mongo::Builder doc;
  doc.Str("_id", channel.Name)
      .Bool("logged", channel.Logged)
      .Bool("hub", channel.Hub)
      .Str("event", channel.Event, mongo::Empty::kOmit)
      .Str("location", channel.Location, mongo::Empty::kOmit);
  return std::move(doc).Build();
}

base::Result<Channel> Decode(mongo::DocView doc) {
  Channel channel;
  auto name = doc.GetString("_id");
  auto logged = doc.GetOr<bool>("logged", false);
  auto hub = doc.GetOr<bool>("hub", false);
  auto event = doc.GetOr<std::string>("event", "");
  auto location = doc.GetOr<std::string>("location", "");
  if (!name) return base::Fail(name.error());
  if (!logged) return base::Fail(logged.error());
  if (!hub) return base::Fail(hub.error());
  if (!event) return base::Fail(event.error());
  if (!location) return base::Fail(location.error());
  channel.Name = std::move(*name);
  channel.Logged = *logged;
  channel.Hub = *hub;
  channel.Event = std::move(*event);
  channel.Location = std::move(*location);
  return channel;
}

base::Result<std::vector<Channel>> DecodeAll(const std::vector<mongo::Doc>& docs) {
  std::vector<Channel> channels;
  channels.reserve(docs.size());
  for (const mongo::Doc& doc : docs) {
    auto channel = Decode(doc);
    if (!channel) return base::Fail(channel.error());
    channels.push_back(std::move(*channel));
  }
  return channels;
}

}  // namespace taldex::channel::internal
