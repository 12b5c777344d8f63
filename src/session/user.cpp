#include "session/user.h"

#include <algorithm>

#include "mongo/builder.h"
#include "session/stored.h"

namespace taldex::session {

bool User::Permitted(std::span<const std::string_view> permissions) const {
  return std::any_of(permissions.begin(), permissions.end(), [this](std::string_view wanted) {
    return std::find(Permissions.begin(), Permissions.end(), wanted) != Permissions.end();
  });
}

std::vector<std::string> DefaultPermissions() {
  return {"member", "log.edit", "log.reorder", "post.edit", "post.move", "file.upload"};
}

base::Result<User> FindUser(const std::string& id) {
  auto document = UsersCollection().FindOne(mongo::Filter("_id", id));
  if (!document) return base::Fail(document.error());
  return UserFromDocument(*document);
}

}  // namespace taldex::session
