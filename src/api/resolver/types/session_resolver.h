// The wrapper of the GraphQL type Session.
#pragma once

#include <memory>
#include <optional>

#include "api/resolver/types/user_resolver.h"
#include "graphql/execution/bindings.h"
#include "session/session.h"

namespace taldex::api::types {

// Answers the fields of Session from the request's session, which it refers
// to: after a login or logout in the same request it shows the new state.
class SessionResolver {
 public:
  explicit SessionResolver(std::shared_ptr<session::Session> session) : session_(std::move(session)) {}

  // The logged-in user; null when nobody is logged in or the user's record
  // cannot be read. May read the record from the database (once per session).
  std::optional<UserResolver> User() const;

  // Binds the fields of Session to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  std::shared_ptr<session::Session> session_;  // never null
};

}  // namespace taldex::api::types
