/*
 * Answers the session root field by wrapping the session that the request's context carries.
 */
#include "api/resolver/queries/query_resolver.h"

#include "session/session.h"

namespace taldex::api::queries {

types::SessionResolver QueryResolver::Session(const base::Context& ctx) const {
  return types::SessionResolver(session::FromContext(ctx));
}

}  // namespace taldex::api::queries
