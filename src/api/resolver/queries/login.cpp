/*
 * Reads the logged-in user from the request's session, either as a pointer that may be null or as
 * a result that fails.
 */
#include "api/resolver/queries/login.h"

#include "api/resolver/queries/errors.h"
#include "session/session.h"

namespace taldex::api::queries {

std::shared_ptr<const session::User> CurrentUser(const base::Context& ctx) {
  return session::FromContext(ctx)->User();
}

base::Result<std::shared_ptr<const session::User>> RequireUser(const base::Context& ctx) {
  std::shared_ptr<const session::User> user = CurrentUser(ctx);
  // Turns null into an error, so a successful result always holds a user.
  if (!user) return base::Fail(kUnauthorized);
  return user;
}

}  // namespace taldex::api::queries
