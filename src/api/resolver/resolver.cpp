/*
 * Ties the GraphQL schema to the C++ code that answers it. The constructor makes one query half
 * and one mutation half, and Bindings registers both as root objects, then lets each wrapper type
 * register its own fields. The root fields return those wrappers, so a new type needs its Bind
 * call here as well as the root field that yields it. The two halves are immutable and held by
 * shared pointers, which lets several sets of bindings use the same ones.
 */
#include "api/resolver/resolver.h"

#include "api/resolver/arguments.h"
#include "api/resolver/types/channel_resolver.h"
#include "api/resolver/types/character_resolver.h"
#include "api/resolver/types/log_resolver.h"
#include "api/resolver/types/post_resolver.h"
#include "api/resolver/types/session_resolver.h"
#include "api/resolver/types/user_resolver.h"
// Stories, chapters, tags and files.
#include "api/resolver/types/file_resolver.h"
#include "api/resolver/types/story_resolver.h"

namespace taldex::api::resolver {
namespace {

using mutations::MutationResolver;
using queries::QueryResolver;

// Every root field that reads or writes the store, or calls the wiki, may
// block: it runs on a worker, beside its siblings.
using graphql::kBlocking;

// Each entry pairs a field name of the schema with the operation that answers it. Operations that
// take an argument record go through WithArgs; Session and Tags take only the context and are
// bound directly. Session is also the one field without kBlocking, since it just wraps what the
// context already holds. A new field that touches the store needs the flag, or it would not be
// moved to a worker.
void BindQuery(graphql::Bindings& bindings, std::shared_ptr<const QueryResolver> query) {
  bindings.Object<QueryResolver>("Query")
      .Root(std::move(query))
      .Field("channel", WithArgs(&QueryResolver::Channel), kBlocking)
      .Field("channels", WithArgs(&QueryResolver::Channels), kBlocking)
      .Field("character", WithArgs(&QueryResolver::Character), kBlocking)
      .Field("characters", WithArgs(&QueryResolver::Characters), kBlocking)
      .Field("log", WithArgs(&QueryResolver::Log), kBlocking)
      .Field("logs", WithArgs(&QueryResolver::Logs), kBlocking)
      .Field("post", WithArgs(&QueryResolver::Post), kBlocking)
      .Field("posts", WithArgs(&QueryResolver::Posts), kBlocking)
      .Field("session", &QueryResolver::Session)
      // Stories, chapters, tags and files.
      .Field("story", WithArgs(&QueryResolver::Story), kBlocking)
      .Field("stories", WithArgs(&QueryResolver::Stories), kBlocking)
      .Field("chapter", WithArgs(&QueryResolver::Chapter), kBlocking)
      .Field("tags", &QueryResolver::Tags, kBlocking)
      .Field("file", WithArgs(&QueryResolver::File), kBlocking)
      .Field("files", WithArgs(&QueryResolver::Files), kBlocking);
}

// Works as BindQuery does, but here each field is marked kBlocking, login and logout included.
// Logout is bound without WithArgs, like the query fields that take no arguments.
void BindMutation(graphql::Bindings& bindings, std::shared_ptr<const MutationResolver> mutation) {
  bindings.Object<MutationResolver>("Mutation")
      .Root(std::move(mutation))
      .Field("addChannel", WithArgs(&MutationResolver::AddChannel), kBlocking)
      .Field("editChannel", WithArgs(&MutationResolver::EditChannel), kBlocking)
      .Field("removeChannel", WithArgs(&MutationResolver::RemoveChannel), kBlocking)
      .Field("addCharacter", WithArgs(&MutationResolver::AddCharacter), kBlocking)
      .Field("addCharacterNick", WithArgs(&MutationResolver::AddCharacterNick), kBlocking)
      .Field("removeCharacterNick", WithArgs(&MutationResolver::RemoveCharacterNick), kBlocking)
      .Field("editCharacter", WithArgs(&MutationResolver::EditCharacter), kBlocking)
      .Field("removeCharacter", WithArgs(&MutationResolver::RemoveCharacter), kBlocking)
      .Field("addLog", WithArgs(&MutationResolver::AddLog), kBlocking)
      .Field("editLog", WithArgs(&MutationResolver::EditLog), kBlocking)
      .Field("removeLog", WithArgs(&MutationResolver::RemoveLog), kBlocking)
      .Field("addPost", WithArgs(&MutationResolver::AddPost), kBlocking)
      .Field("editPost", WithArgs(&MutationResolver::EditPost), kBlocking)
      .Field("movePost", WithArgs(&MutationResolver::MovePost), kBlocking)
      .Field("removePost", WithArgs(&MutationResolver::RemovePost), kBlocking)
      .Field("login", WithArgs(&MutationResolver::Login), kBlocking)
      .Field("logout", &MutationResolver::Logout, kBlocking)
      // Stories, chapters and files.
      .Field("addStory", WithArgs(&MutationResolver::AddStory), kBlocking)
      .Field("addStoryTag", WithArgs(&MutationResolver::AddStoryTag), kBlocking)
      .Field("removeStoryTag", WithArgs(&MutationResolver::RemoveStoryTag), kBlocking)
      .Field("editStory", WithArgs(&MutationResolver::EditStory), kBlocking)
      .Field("removeStory", WithArgs(&MutationResolver::RemoveStory), kBlocking)
      .Field("addChapter", WithArgs(&MutationResolver::AddChapter), kBlocking)
      .Field("editChapter", WithArgs(&MutationResolver::EditChapter), kBlocking)
      .Field("removeChapter", WithArgs(&MutationResolver::RemoveChapter), kBlocking)
      .Field("editFile", WithArgs(&MutationResolver::EditFile), kBlocking)
      .Field("removeFile", WithArgs(&MutationResolver::RemoveFile), kBlocking);
}

}  // namespace

// Both halves are created once, here, and never replaced, so query_ and mutation_ are not null and
// Query and Mutation can dereference them unchecked.
Resolver::Resolver()
    : query_(std::make_shared<const QueryResolver>()), mutation_(std::make_shared<const MutationResolver>()) {}

graphql::Bindings Resolver::Bindings() const {
  graphql::Bindings bindings;
  // The pointers are passed by value: the bindings receive a copy to move from, and the resolver
  // keeps its own. Calling Bindings again therefore builds a fresh set over the same halves.
  BindQuery(bindings, query_);
  BindMutation(bindings, mutation_);
  types::ChannelResolver::Bind(bindings);
  types::CharacterResolver::Bind(bindings);
  // This one call registers two GraphQL types, Log and LogHeader, since LogResolver answers both.
  types::LogResolver::Bind(bindings);
  types::PostResolver::Bind(bindings);
  types::SessionResolver::Bind(bindings);
  types::UserResolver::Bind(bindings);
  // Stories, chapters, tags and files.
  types::StoryResolver::Bind(bindings);
  // Chapters have their own binding although stories contain them, because the chapter root field
  // also returns one directly.
  types::ChapterResolver::Bind(bindings);
  types::TagResolver::Bind(bindings);
  types::FileResolver::Bind(bindings);
  return bindings;
}

}  // namespace taldex::api::resolver
