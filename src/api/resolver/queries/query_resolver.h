// The query half of the root resolver: one operation per field of Query, each
// in a file of its own beside this header. Reads need no login unless the
// field says otherwise. The half holds no state; one instance serves every
// request, and everything per request comes in through the context.
#pragma once

#include <vector>

#include "api/resolver/queries/channel_arguments.h"
#include "api/resolver/types/channel_resolver.h"
#include "api/resolver/types/session_resolver.h"
#include "base/context.h"
#include "base/result.h"

namespace taldex::api::queries {

class QueryResolver {
 public:
  // channel: the channel with that name; the model's error ("not found") when
  // there is none.
  base::Result<types::ChannelResolver> Channel(const base::Context& ctx, const ChannelArgs& args) const;
  // channels: every channel matching the filter's given fields, in the order
  // the model lists them.
  base::Result<std::vector<types::ChannelResolver>> Channels(const base::Context& ctx, const ChannelsArgs& args) const;
  // session: the request's session. Never fails.
  types::SessionResolver Session(const base::Context& ctx) const;
};

}  // namespace taldex::api::queries
