// The query half of the root resolver: one operation per field of Query, each
// in a file of its own beside this header. Reads need no login unless the
// field says otherwise. The half holds no state; one instance serves every
// request, and everything per request comes in through the context.
#pragma once

#include <vector>

#include "api/resolver/queries/channel_arguments.h"
#include "api/resolver/queries/character_arguments.h"
#include "api/resolver/queries/log_arguments.h"
#include "api/resolver/types/channel_resolver.h"
#include "api/resolver/types/character_resolver.h"
#include "api/resolver/types/log_resolver.h"
#include "api/resolver/types/post_resolver.h"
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

  // character: by ID, or by nick exactly; both or neither: "You can only
  // query character by ID or Nick"; the model's "not found" for none.
  base::Result<types::CharacterResolver> Character(const base::Context& ctx, const CharacterArgs& args) const;
  // characters: every character, or those matching every given filter field.
  base::Result<std::vector<types::CharacterResolver>> Characters(const base::Context& ctx,
                                                                 const CharactersArgs& args) const;
  // log: by either identifier; "not found" for none.
  base::Result<types::LogResolver> Log(const base::Context& ctx, const LogArgs& args) const;
  // logs: newest first, at most kDefaultLogsLimit unless the filter names a
  // limit or narrows the listing (see log_arguments.h); a negative limit is
  // refused.
  base::Result<std::vector<types::LogResolver>> Logs(const base::Context& ctx, const LogsArgs& args) const;
  // post: by identifier; "not found" for none.
  base::Result<types::PostResolver> Post(const base::Context& ctx, const PostArgs& args) const;
  // posts: the posts found, in the database's order; unknown identifiers are
  // left out.
  base::Result<std::vector<types::PostResolver>> Posts(const base::Context& ctx, const PostsArgs& args) const;
  // session: the request's session. Never fails.
  types::SessionResolver Session(const base::Context& ctx) const;
};

}  // namespace taldex::api::queries
