/*
 * Answers the user of a session, or null when it has none. The field is bound as blocking, unlike
 * the session root field that leads to it.
 */
#include "api/resolver/types/session_resolver.h"

namespace taldex::api::types {

std::optional<UserResolver> SessionResolver::User() const {
  std::shared_ptr<const session::User> user = session_->User();
  if (!user) return std::nullopt;
  return UserResolver(std::move(user));
}

void SessionResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<SessionResolver>("Session").Field("user", &SessionResolver::User, graphql::kBlocking);
}

}  // namespace taldex::api::types
