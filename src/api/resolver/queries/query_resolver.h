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
// Stories, chapters, tags and files.
#include "api/resolver/queries/file_arguments.h"
#include "api/resolver/queries/story_arguments.h"
#include "api/resolver/types/file_resolver.h"
#include "api/resolver/types/story_resolver.h"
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

  // story: the story with that ID, listed or not; "not found" when there is none.
  base::Result<types::StoryResolver> Story(const base::Context& ctx, const StoryArgs& args) const;
  // stories: the stories matching the filter, most recently updated first;
  // listed ones unless `unlisted` is true, which needs a login ("Unauthorized")
  // and, for another author's, "story.unlisted" ("Permission denied"). Dates
  // that do not parse fail with the parser's error, before anything is read.
  base::Result<std::vector<types::StoryResolver>> Stories(const base::Context& ctx, const StoriesArgs& args) const;
  // chapter: the chapter with that ID; "not found" when there is none.
  base::Result<types::ChapterResolver> Chapter(const base::Context& ctx, const ChapterArgs& args) const;
  // tags: every distinct tag of the listed stories, sorted by kind, then name.
  base::Result<std::vector<types::TagResolver>> Tags(const base::Context& ctx) const;
  // file: the file with that ID, public or not; "not found" when there is none.
  base::Result<types::FileResolver> File(const base::Context& ctx, const FileArgs& args) const;
  // files: what the file model's list rules let the caller see, newest first;
  // private files without a login fail with "You cannot".
  base::Result<std::vector<types::FileResolver>> Files(const base::Context& ctx, const FilesArgs& args) const;
};

}  // namespace taldex::api::queries
