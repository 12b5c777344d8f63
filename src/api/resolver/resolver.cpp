#include "api/resolver/resolver.h"

#include "api/resolver/arguments.h"
#include "api/resolver/types/channel_resolver.h"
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
      .Field("session", &QueryResolver::Session);
}

void BindMutation(graphql::Bindings& bindings, std::shared_ptr<const MutationResolver> mutation) {
  bindings.Object<MutationResolver>("Mutation")
      .Root(std::move(mutation))
      .Field("addChannel", WithArgs(&MutationResolver::AddChannel), kBlocking)
      .Field("editChannel", WithArgs(&MutationResolver::EditChannel), kBlocking)
      .Field("removeChannel", WithArgs(&MutationResolver::RemoveChannel), kBlocking)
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
  types::SessionResolver::Bind(bindings);
  types::UserResolver::Bind(bindings);
  return bindings;
}

}  // namespace taldex::api::resolver
