// The stored form of channels (layout in channel.h), for this package only.
#pragma once

#include <vector>

#include "base/result.h"
#include "model/channel/channel.h"
#include "mongo/collection.h"
#include "mongo/doc.h"

namespace taldex::channel::internal {

// "common.channels", as the set-up function opened it.
const mongo::Collection& Channels();

mongo::Doc Encode(const Channel& channel);
base::Result<Channel> Decode(mongo::DocView doc);
// The matching channels, decoded as the read delivers them.
base::Result<std::vector<Channel>> FindAll(mongo::DocView filter);

}  // namespace taldex::channel::internal
