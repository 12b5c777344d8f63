/*
 * Checks a user's permissions, lists the permission strings and reads users from the database.
 * FindUser queries on every call and keeps nothing, so edited rights show at the next read.
 */
#include "session/user.h"

#include <algorithm>

#include "mongo/builder.h"
#include "session/stored.h"

namespace taldex::session {

// One match is enough: a user holding "member" and "log.edit", asked for "post.edit" or
// "log.edit", passes on the second.
bool User::Permitted(std::span<const std::string_view> permissions) const {
  return std::any_of(permissions.begin(), permissions.end(), [this](std::string_view wanted) {
    return std::find(Permissions.begin(), Permissions.end(), wanted) != Permissions.end();
  });
}

std::vector<std::string> DefaultPermissions() {
  return {"member", "log.edit", "log.reorder", "post.edit", "post.move", "file.upload"};
}

const std::vector<std::string>& KnownPermissions() {
  // Built at the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> known = {
      "member",
      "channel.add", "channel.edit", "channel.remove",
      "character.add", "character.edit", "character.remove",
      "log.add", "log.edit", "log.remove", "log.reorder",
      "post.add", "post.edit", "post.move", "post.remove",
      "story.add", "story.edit", "story.remove", "story.unlisted",
      "chapter.add", "chapter.edit",
      "file.upload", "file.edit", "file.remove",
  };
  return known;
}

base::Result<User> FindUser(const std::string& id) {
  auto document = UsersCollection().FindOne(mongo::Filter("_id", id));
  if (!document) return base::Fail(document.error());
  return UserFromDocument(*document);
}

}  // namespace taldex::session
