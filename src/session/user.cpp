/*
 * Checks a user's stored strings against wanted permissions, derives the default and known lists
 * from the kPermissions table, and reads user records.
 */
#include "session/user.h"

#include <algorithm>

#include "mongo/builder.h"
#include "session/stored.h"

namespace taldex::session {

bool User::Permitted(std::span<const Permission> permissions) const {
  return std::any_of(permissions.begin(), permissions.end(), [this](Permission wanted) {
    // A stored string without a row in kPermissions matches nothing, since wanted can only carry a
    // name from that table.
    return std::find(Permissions.begin(), Permissions.end(), wanted.name()) != Permissions.end();
  });
}

std::vector<std::string> DefaultPermissions() {
  std::vector<std::string> defaults;
  for (const PermissionRow& row : kPermissions)
    if (row.granted_at_first_login) defaults.emplace_back(row.name);
  return defaults;
}

const std::vector<std::string>& KnownPermissions() {
  // Built once, on the first call, so callers share one list by reference.
  static const std::vector<std::string> known = [] {
    std::vector<std::string> names;
    for (const PermissionRow& row : kPermissions) names.emplace_back(row.name);
    return names;
  }();
  return known;
}

base::Result<User> FindUser(const std::string& id) {
  auto document = UsersCollection().FindOne(mongo::Filter("_id", id));
  // Session::Login creates a user only when this error is mongo::kNotFound, so the kind must pass
  // through unchanged.
  if (!document) return base::Fail(document.error());
  return UserFromDocument(*document);
}

}  // namespace taldex::session
