/*
 * Logs out the session found in the request context and answers with that same session object.
 */
#include "api/resolver/mutations/mutation_resolver.h"

#include "session/session.h"

namespace taldex::api::mutations {

types::SessionResolver MutationResolver::Logout(const base::Context& ctx) const {
  std::shared_ptr<session::Session> session = session::FromContext(ctx);
  // No outcome is checked, which fits the plain return type without base::Result.
  session->Logout();
  return types::SessionResolver(std::move(session));
}

}  // namespace taldex::api::mutations
