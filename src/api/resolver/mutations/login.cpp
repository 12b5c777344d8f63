/*
 * Logs the request's own session in and answers with that same session object, so the answer
 * reflects what Login did to it.
 */
#include "api/resolver/mutations/mutation_resolver.h"

#include "session/session.h"

namespace taldex::api::mutations {

base::Result<types::SessionResolver> MutationResolver::Login(const base::Context& ctx, const LoginArgs& args) const {
  std::shared_ptr<session::Session> session = session::FromContext(ctx);
  if (auto status = session->Login(args.username, args.password); !status) return base::Fail(status.error());
  // The pointer is moved only here, after its last use.
  return types::SessionResolver(std::move(session));
}

}  // namespace taldex::api::mutations
