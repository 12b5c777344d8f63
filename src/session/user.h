// Users and their permissions.
//
// Stored layout, collection "core.users", keys in this order:
//   _id          string            ID: the wiki user name up to its first "@"
//   nick         string            Nick, left out when empty (kept, never used)
//   permissions  array of strings  Permissions, in the order they are stored
// The first login of a user creates the record with DefaultPermissions; after
// that the system never changes or removes it: rights are edited in the
// database by whoever runs the server.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "session/permissions.h"

namespace taldex::session {

struct User {
  std::string ID;
  std::string Nick;
  std::vector<std::string> Permissions;

  // True when the user holds at least one of the permissions, compared byte
  // for byte: no hierarchy, no wildcard, no case folding ("member" grants
  // only "member"). Always false for an empty list.
  bool Permitted(std::span<const Permission> permissions) const;
  bool Permitted(std::initializer_list<Permission> permissions) const {
    return Permitted(std::span<const Permission>(permissions.begin(), permissions.size()));
  }

  friend bool operator==(const User&, const User&) = default;
};

// What a first login grants, a fresh list on each call: the rows of
// kPermissions marked so, in its order ("member", "log.edit", "log.reorder",
// "post.edit", "post.move", "file.upload").
std::vector<std::string> DefaultPermissions();

// The names of kPermissions, in its order: what an operator may grant without
// forcing it.
const std::vector<std::string>& KnownPermissions();

// The user with that ID; the store's error, mongo::kNotFound ("not found")
// when there is none.
base::Result<User> FindUser(const std::string& id);

}  // namespace taldex::session
