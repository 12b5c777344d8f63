/*
 * Ties the User type's id and permissions fields to getters on the shared record.
 */
#include "api/resolver/types/user_resolver.h"

namespace taldex::api::types {

void UserResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<UserResolver>("User")
      .Field("id", &UserResolver::ID)
      .Field("permissions", &UserResolver::Permissions);
}

}  // namespace taldex::api::types
