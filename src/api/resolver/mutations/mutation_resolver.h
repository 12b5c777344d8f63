// The mutation half of the root resolver: one operation per field of
// Mutation, each in a file of its own beside this header. Every write goes
// through the skeleton of write.h; login and logout only work on the session.
// The half holds no state; one instance serves every request.
#pragma once

#include "api/resolver/mutations/channel_arguments.h"
#include "api/resolver/mutations/session_arguments.h"
#include "api/resolver/types/channel_resolver.h"
#include "api/resolver/types/session_resolver.h"
#include "base/context.h"
#include "base/result.h"

namespace taldex::api::mutations {

class MutationResolver {
 public:
  // addChannel: needs "channel.add"; records Channel/add.
  base::Result<types::ChannelResolver> AddChannel(const base::Context& ctx, const AddChannelArgs& args) const;
  // editChannel: needs "channel.edit"; records Channel/edit, also when nothing
  // differed.
  base::Result<types::ChannelResolver> EditChannel(const base::Context& ctx, const EditChannelArgs& args) const;
  // removeChannel: needs "channel.remove"; records Channel/remove and returns
  // the channel as it was.
  base::Result<types::ChannelResolver> RemoveChannel(const base::Context& ctx, const RemoveChannelArgs& args) const;

  // login: checks the credentials with the wiki and logs the request's
  // session in (the cookie goes out with this answer); the check's error
  // unchanged otherwise. Needs no permission and records no change.
  base::Result<types::SessionResolver> Login(const base::Context& ctx, const LoginArgs& args) const;
  // logout: logs the request's session out and drops its cookie. Never fails.
  types::SessionResolver Logout(const base::Context& ctx) const;
};

}  // namespace taldex::api::mutations
