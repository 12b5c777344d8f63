#include "model/channel/stored.h"

#include "mongo/builder.h"
#include "mongo/fields.h"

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
  mongo::FieldReader read(doc);
  read.Required("_id", channel.Name)
      .Optional("logged", channel.Logged)
      .Optional("hub", channel.Hub)
      .Optional("event", channel.Event)
      .Optional("location", channel.Location);
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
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
