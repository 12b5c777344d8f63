/*
 * Converts channels to and from their stored documents; FindAll hands Decode to the read, so its
 * callers receive finished Channel values.
 */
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
  // A document without event or location leaves those members empty, which mirrors the keys that
  // Encode omits.
  read.Required("_id", channel.Name)
      .Optional("logged", channel.Logged)
      .Optional("hub", channel.Hub)
      .Optional("event", channel.Event)
      .Optional("location", channel.Location);
  // One check after the whole chain covers the reads above, so a partly filled channel is not
  // returned.
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return channel;
}

base::Result<std::vector<Channel>> FindAll(mongo::DocView filter) {
  return Channels().FindAs<Channel>(filter, Decode);
}

}  // namespace taldex::channel::internal
