// The permission strings of the system, in one table.
//
// A user record holds a list of strings (user.h); an operation lets a user
// through when the list holds one of the permissions the operation names. The
// operations name them as `Permission`s, which only the names of kPermissions
// make, at compile time: a mistyped or new string fails the build until it has
// its row here. taldex-admin refuses to grant a string that has no row
// (unless forced), and a first login grants the rows marked as defaults, in
// the table's order.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace taldex::session {

struct PermissionRow {
  std::string_view name;
  bool granted_at_first_login;
  std::string_view allows;  // for the operator's usage text
};

inline constexpr std::array kPermissions = {
    PermissionRow{"member", true, "writing one's own characters, stories, chapters and files"},
    PermissionRow{"channel.add", false, "adding channels"},
    PermissionRow{"channel.edit", false, "editing channels"},
    PermissionRow{"channel.remove", false, "removing channels"},
    PermissionRow{"character.add", false, "adding characters for someone else (or without \"member\")"},
    PermissionRow{"character.edit", false, "editing someone else's characters and their nicks"},
    PermissionRow{"character.remove", false, "removing someone else's characters"},
    PermissionRow{"log.add", false, "adding logs"},
    PermissionRow{"log.edit", true, "editing logs"},
    PermissionRow{"log.remove", false, "removing logs and their posts"},
    PermissionRow{"log.reorder", true, "granted for reordering logs; no operation checks it yet"},
    PermissionRow{"post.add", false, "adding posts to logs"},
    PermissionRow{"post.edit", true, "editing posts"},
    PermissionRow{"post.move", true, "moving posts within their log"},
    PermissionRow{"post.remove", false, "removing posts"},
    PermissionRow{"story.add", false, "adding stories under another author (or without \"member\")"},
    PermissionRow{"story.edit", false, "editing someone else's stories and their tags (or without \"member\")"},
    PermissionRow{"story.remove", false, "removing someone else's stories"},
    PermissionRow{"story.unlisted", false, "listing someone else's unlisted stories"},
    PermissionRow{"chapter.add", false, "adding chapters credited to another author (or without \"member\")"},
    PermissionRow{"chapter.edit", false, "editing and removing someone else's chapters (or without \"member\")"},
    PermissionRow{"file.upload", true, "uploading files"},
    PermissionRow{"file.edit", false, "editing someone else's files"},
    PermissionRow{"file.remove", false, "removing someone else's files"},
};

constexpr bool IsKnownPermission(std::string_view name) {
  return std::ranges::any_of(kPermissions, [name](const PermissionRow& row) { return row.name == name; });
}

// A permission that an operation checks: a name of kPermissions.
class Permission {
 public:
  // Only at compile time, and only for a name of the table: anything else is
  // no constant expression, so the build fails at the call.
  consteval Permission(const char* name) : name_(name) {  // NOLINT: implicit, so {"post.add"} reads as a list of names
    if (!IsKnownPermission(name_)) throw "not a permission of kPermissions";
  }

  constexpr std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

}  // namespace taldex::session
