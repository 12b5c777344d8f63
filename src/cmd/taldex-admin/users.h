// Users and their permission lists, as an operator changes them.
//
// Each change is one atomic operation of the database on the user's record
// in "core.users", so a grant never undoes a concurrent grant or revoke: the
// server adds what is missing ($addToSet) or removes what is named ($pullAll)
// in place. Permissions the record holds keep their order; granted ones
// follow in the order given.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "mongo/collection.h"
#include "session/user.h"

namespace taldex::admin {

// Every user, ordered by ID.
base::Result<std::vector<session::User>> ListUsers(const mongo::Collection& users);

struct Granted {
  session::User user;    // the record after the grant
  bool created = false;  // the user had never logged in: a new record
};

// Gives the user the permissions it lacks. A user without a record (who never
// logged in) gets one in the stored layout holding the default permissions
// and then the granted ones, as if a first login had made it before the grant.
base::Result<Granted> Grant(const mongo::Collection& users, const std::string& id,
                            std::span<const std::string> permissions);

// Takes the permissions from the user; the others keep their order. A user
// without a record is kNoSuchUser.
base::Result<session::User> Revoke(const mongo::Collection& users, const std::string& id,
                                   std::span<const std::string> permissions);

// Revoke: no record of that user.
inline constexpr base::ErrorKind kNoSuchUser{"no such user"};

}  // namespace taldex::admin
