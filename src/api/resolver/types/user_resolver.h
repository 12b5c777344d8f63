// The wrapper of the GraphQL type User.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphql/execution/bindings.h"
#include "session/user.h"

namespace taldex::api::types {

// Answers the fields of User from the user record it refers to.
class UserResolver {
 public:
  explicit UserResolver(std::shared_ptr<const session::User> user) : user_(std::move(user)) {}

  const std::string& ID() const { return user_->ID; }
  // In stored order.
  const std::vector<std::string>& Permissions() const { return user_->Permissions; }

  // Binds the fields of User to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  std::shared_ptr<const session::User> user_;  // never null
};

}  // namespace taldex::api::types
