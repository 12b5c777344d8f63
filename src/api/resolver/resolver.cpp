#include "api/resolver/resolver.h"

#include "api/resolver/arguments.h"
#include "api/resolver/types/channel_resolver.h"
#include "api/resolver/types/character_resolver.h"
#include "api/resolver/types/log_resolver.h"
#include "api/resolver/types/post_resolver.h"
#include "api/resolver/types/session_resolver.h"
#include "api/resolver/types/user_resolver.h"

namespace taldex::api::resolver {
namespace {

using mutations::MutationResolver;
using queries::QueryResolver;

// Every root field that reads or writes the store, or calls the wiki, may
// block: it runs on a worker, beside its siblings.
using graphql::kBlocking;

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
      .Field("session", &QueryResolver::Session);
}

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
      .Field("logout", &MutationResolver::Logout, kBlocking);
}

}  // namespace

Resolver::Resolver()
    : query_(std::make_shared<const QueryResolver>()), mutation_(std::make_shared<const MutationResolver>()) {}

graphql::Bindings Resolver::Bindings() const {
  graphql::Bindings bindings;
  BindQuery(bindings, query_);
  BindMutation(bindings, mutation_);
  types::ChannelResolver::Bind(bindings);
  types::CharacterResolver::Bind(bindings);
  types::LogResolver::Bind(bindings);
  types::PostResolver::Bind(bindings);
  types::SessionResolver::Bind(bindings);
  types::UserResolver::Bind(bindings);
  return bindings;
}

}  // namespace taldex::api::resolver
