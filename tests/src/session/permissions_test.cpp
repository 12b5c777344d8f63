// The table of permissions against what names permissions elsewhere: the
// schema's descriptions that tell clients what a mutation needs, the defaults
// of a first login, and the operator's usage text.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <type_traits>

#include "api/schema/schema.h"
#include "session/permissions.h"
#include "session/user.h"

namespace taldex::session {
namespace {

// Every quoted "model.action" string of the schema's descriptions.
std::set<std::string> PermissionsTheSchemaNames() {
  const std::string schema = api::schema::String();
  const std::regex quoted(R"re("([a-z]+\.[a-z]+)")re");
  std::set<std::string> named;
  for (auto it = std::sregex_iterator(schema.begin(), schema.end(), quoted); it != std::sregex_iterator(); ++it)
    named.insert((*it)[1].str());
  return named;
}

TEST(Permissions, EveryNameOnceAsModelPointAction) {
  std::set<std::string_view> seen;
  const std::regex form("member|[a-z]+\\.[a-z]+");
  for (const PermissionRow& row : kPermissions) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(seen.insert(row.name).second) << "twice in the table";
    EXPECT_TRUE(std::regex_match(std::string(row.name), form));
    EXPECT_FALSE(row.allows.empty());
  }
}

TEST(Permissions, EveryPermissionTheSchemaNamesIsKnown) {
  const std::set<std::string> named = PermissionsTheSchemaNames();
  ASSERT_FALSE(named.empty());
  for (const std::string& name : named) EXPECT_TRUE(IsKnownPermission(name)) << name;
}

TEST(Permissions, EveryKnownPermissionIsGrantedByDefaultOrDocumentedInTheSchema) {
  const std::set<std::string> named = PermissionsTheSchemaNames();
  for (const PermissionRow& row : kPermissions) {
    if (row.granted_at_first_login) continue;
    EXPECT_TRUE(named.contains(std::string(row.name))) << row.name << ": no default grants it, no operation names it";
  }
}

TEST(Permissions, OnlyTheTablesNamesAtCompileTimeMakeAPermission) {
  // A string known only at run time cannot become a Permission, so every
  // permission an operation names is one of the table's.
  static_assert(!std::is_constructible_v<Permission, std::string>);
  static_assert(!std::is_constructible_v<Permission, std::string_view>);
  constexpr Permission post_add = "post.add";
  static_assert(post_add.name() == "post.add");
  EXPECT_TRUE(IsKnownPermission("post.add"));
  EXPECT_FALSE(IsKnownPermission("post.ad"));
  EXPECT_FALSE(IsKnownPermission("Post.Add"));
  EXPECT_FALSE(IsKnownPermission(""));
}

TEST(Permissions, TheListsOfTheUserAreTheTablesInItsOrder) {
  std::vector<std::string> names, defaults;
  for (const PermissionRow& row : kPermissions) {
    names.emplace_back(row.name);
    if (row.granted_at_first_login) defaults.emplace_back(row.name);
  }
  EXPECT_EQ(KnownPermissions(), names);
  EXPECT_EQ(DefaultPermissions(), defaults);
}

}  // namespace
}  // namespace taldex::session
