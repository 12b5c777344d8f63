// The mutation half of the root resolver: one operation per field of
// Mutation, each in a file of its own beside this header. Every write goes
// through the skeleton of write.h; login and logout only work on the session.
// The half holds no state; one instance serves every request.
#pragma once

#include "api/resolver/mutations/channel_arguments.h"
#include "api/resolver/mutations/character_arguments.h"
#include "api/resolver/mutations/log_arguments.h"
#include "api/resolver/mutations/session_arguments.h"
#include "api/resolver/types/channel_resolver.h"
#include "api/resolver/types/character_resolver.h"
#include "api/resolver/types/log_resolver.h"
#include "api/resolver/types/post_resolver.h"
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

  // The character mutations need "member" ("character.add" also does for
  // addCharacter); someone else's character, or giving a new one to someone
  // else, needs "character.add", "character.edit" or "character.remove" as
  // named, else "Permission denied". The three that add or remove nicks
  // schedule the refresh of every log's characters.
  // addCharacter: records Character/add.
  base::Result<types::CharacterResolver> AddCharacter(const base::Context& ctx, const AddCharacterArgs& args) const;
  // addCharacterNick: records Character/add.nick with the nick as sent.
  base::Result<types::CharacterResolver> AddCharacterNick(const base::Context& ctx,
                                                          const CharacterNickArgs& args) const;
  // removeCharacterNick: records Character/remove.nick with the nick as sent.
  base::Result<types::CharacterResolver> RemoveCharacterNick(const base::Context& ctx,
                                                             const CharacterNickArgs& args) const;
  // editCharacter: records Character/edit with the values after the edit.
  base::Result<types::CharacterResolver> EditCharacter(const base::Context& ctx, const EditCharacterArgs& args) const;
  // removeCharacter: records Character/remove and returns the character as it was.
  base::Result<types::CharacterResolver> RemoveCharacter(const base::Context& ctx,
                                                         const RemoveCharacterArgs& args) const;

  // The log and post mutations need the one permission each names. Times are
  // parsed before anything is read. The three that change a post's text or
  // nick start the derivation of its log's characters in the background.
  // addLog: needs "log.add"; records Log/add.
  base::Result<types::LogResolver> AddLog(const base::Context& ctx, const LogAddArgs& args) const;
  // editLog: needs "log.edit"; records Log/edit with the input as sent, also
  // when nothing differed.
  base::Result<types::LogResolver> EditLog(const base::Context& ctx, const LogEditArgs& args) const;
  // removeLog: needs "log.remove"; removes the log's posts too, records
  // Log/remove and returns the log as it was.
  base::Result<types::LogResolver> RemoveLog(const base::Context& ctx, const RemoveLogArgs& args) const;
  // addPost: needs "post.add"; records Post/add.
  base::Result<types::PostResolver> AddPost(const base::Context& ctx, const PostAddArgs& args) const;
  // editPost: needs "post.edit"; records Post/edit with the input as sent,
  // also when nothing differed.
  base::Result<types::PostResolver> EditPost(const base::Context& ctx, const PostEditArgs& args) const;
  // movePost: needs "post.move"; records Post/move, also to the post's own place.
  base::Result<types::PostResolver> MovePost(const base::Context& ctx, const PostMoveArgs& args) const;
  // removePost: needs "post.remove"; records Post/remove and returns the post
  // with the position it had.
  base::Result<types::PostResolver> RemovePost(const base::Context& ctx, const PostRemoveArgs& args) const;

  // login: checks the credentials with the wiki and logs the request's
  // session in (the cookie goes out with this answer); the check's error
  // unchanged otherwise. Needs no permission and records no change.
  base::Result<types::SessionResolver> Login(const base::Context& ctx, const LoginArgs& args) const;
  // logout: logs the request's session out and drops its cookie. Never fails.
  types::SessionResolver Logout(const base::Context& ctx) const;
};

}  // namespace taldex::api::mutations
