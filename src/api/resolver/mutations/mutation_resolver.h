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
// Stories, chapters and files.
#include "api/resolver/mutations/file_arguments.h"
#include "api/resolver/mutations/story_arguments.h"
#include "api/resolver/types/file_resolver.h"
#include "api/resolver/types/story_resolver.h"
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

  // The story writes need "member" or their own permission; the owner rules
  // answer "Permission denied". Each records its change with the input as the
  // change's data.
  // addStory: "story.add" to post under another author; records Story/add.
  base::Result<types::StoryResolver> AddStory(const base::Context& ctx, const AddStoryArgs& args) const;
  // addStoryTag: another owner's story needs "story.edit"; records Story/add.tag.
  base::Result<types::StoryResolver> AddStoryTag(const base::Context& ctx, const StoryTagArgs& args) const;
  // removeStoryTag: as addStoryTag; records Story/remove.tag.
  base::Result<types::StoryResolver> RemoveStoryTag(const base::Context& ctx, const StoryTagArgs& args) const;
  // editStory: as addStoryTag; records Story/edit, also when nothing differed.
  base::Result<types::StoryResolver> EditStory(const base::Context& ctx, const EditStoryArgs& args) const;
  // removeStory: another owner's story needs "story.remove"; records
  // Story/remove and returns the story as it was. Its chapters stay.
  base::Result<types::StoryResolver> RemoveStory(const base::Context& ctx, const RemoveByIDArgs& args) const;
  // addChapter: "chapter.add" to credit another author; neither the story's
  // owner nor its open flag is checked. Records Chapter/add.
  base::Result<types::ChapterResolver> AddChapter(const base::Context& ctx, const AddChapterArgs& args) const;
  // editChapter: another author's chapter needs "chapter.edit"; records Chapter/edit.
  base::Result<types::ChapterResolver> EditChapter(const base::Context& ctx, const EditChapterArgs& args) const;
  // removeChapter: as editChapter; records Chapter/remove and returns the
  // chapter as it was.
  base::Result<types::ChapterResolver> RemoveChapter(const base::Context& ctx, const RemoveByIDArgs& args) const;

  // The file writes need "member"; another user's file needs "file.edit" or
  // "file.remove". Every refusal is "Unauthorized", and no change is recorded.
  base::Result<types::FileResolver> EditFile(const base::Context& ctx, const EditFileArgs& args) const;
  // removeFile: removes the contents, then the record, and returns the record
  // without its URL; a store that refuses leaves the record for a retry.
  base::Result<types::FileResolver> RemoveFile(const base::Context& ctx, const RemoveFileArgs& args) const;
};

}  // namespace taldex::api::mutations
