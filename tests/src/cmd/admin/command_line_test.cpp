// The command line of taldex-admin and what it prints, without a database:
// commands and their refusals, the permission check, and the forms that keep
// session IDs and stored control characters off the operator's screen.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cmd/taldex-admin/command_line.h"
#include "cmd/taldex-admin/run.h"
#include "cmd/taldex-admin/sessions.h"
#include "session/user.h"

namespace taldex::admin {
namespace {

// Lets the tests write arguments as a braced list. The list starts with the command itself,
// without a program name, and holds views, so the strings behind them must outlive the call, as
// literals do.
base::Result<Command> Parse(std::vector<std::string_view> args) { return ParseCommandLine(args); }

TEST(CommandLine, ReadsEachCommand) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    Verb verb;
    std::string user;
    Strings permissions;
    bool force;
    bool drop;
  };
  // A repeated permission keeps its first place: story.add, log.add, story.add becomes story.add,
  // log.add. In the last row "--" turns what follows into plain arguments, so "-dash" is the user
  // and "--drop" a permission while drop stays false. The --force before it still counts, and is
  // what lets "--drop" pass as an unknown permission.
  const Case cases[] = {
      {"users", {"users"}, Verb::kUsers, "", {}, false, false},
      {"help", {"help"}, Verb::kHelp, "", {}, false, false},
      {"--help", {"--help"}, Verb::kHelp, "", {}, false, false},
      {"grant", {"grant", "Tester", "post.add"}, Verb::kGrant, "Tester", {"post.add"}, false, false},
      {"grant keeps order and drops repeats", {"grant", "Tester", "story.add", "log.add", "story.add"}, Verb::kGrant,
       "Tester", {"story.add", "log.add"}, false, false},
      {"revoke", {"revoke", "Tester", "member"}, Verb::kRevoke, "Tester", {"member"}, false, false},
      {"--force anywhere, unknown permission accepted", {"grant", "--force", "Tester", "wiki.admin"}, Verb::kGrant,
       "Tester", {"wiki.admin"}, true, false},
      {"revoke --force at the end", {"revoke", "Tester", "old.right", "--force"}, Verb::kRevoke, "Tester",
       {"old.right"}, true, false},
      {"sessions", {"sessions", "Tester"}, Verb::kSessions, "Tester", {}, false, false},
      {"sessions --drop", {"sessions", "--drop", "Tester"}, Verb::kSessions, "Tester", {}, false, true},
      {"a user name with a space", {"sessions", "Jane Doe"}, Verb::kSessions, "Jane Doe", {}, false, false},
      {"-- ends the options", {"grant", "--force", "--", "-dash", "--drop"}, Verb::kGrant, "-dash", {"--drop"}, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = Parse(c.args);
    // Ends the whole test at the first row that does not parse, since the checks below read the
    // command; later rows are then not run.
    ASSERT_TRUE(command) << command.error().message();
    EXPECT_EQ(command->verb, c.verb);
    EXPECT_EQ(command->user, c.user);
    EXPECT_EQ(command->permissions, c.permissions);
    EXPECT_EQ(command->force, c.force);
    EXPECT_EQ(command->drop, c.drop);
  }
}

TEST(CommandLine, RefusesWhatItCannotRun) {
  // The kind is held by address and dereferenced for Is(). The rows use kBadUsage where the
  // command line has the wrong shape and kRefused where the shape is right but a user name or
  // permission is not acceptable.
  struct Case {
    std::vector<std::string_view> args;
    const base::ErrorKind* kind;
    std::string message;
  };
  // An option that exists but belongs to another command gets a message of its own, distinct from
  // "unknown option". An empty permission is refused even with --force, which lifts only the check
  // against the known names. For "Tester@bot" the message offers the part before the "@" as the
  // user to name.
  const Case cases[] = {
      {{}, &kBadUsage, "name a command"},
      {{"promote", "Tester"}, &kBadUsage, "unknown command \"promote\""},
      {{"users", "Tester"}, &kBadUsage, "unexpected argument \"Tester\""},
      {{"users", "--force"}, &kBadUsage, "--force belongs to grant and revoke"},
      {{"grant", "Tester", "member", "--drop"}, &kBadUsage, "--drop belongs to sessions"},
      {{"grant", "Tester", "member", "--yes"}, &kBadUsage, "unknown option \"--yes\""},
      {{"grant"}, &kBadUsage, "name a user and at least one permission"},
      {{"grant", "Tester"}, &kBadUsage, "name at least one permission"},
      {{"revoke", "Tester"}, &kBadUsage, "name at least one permission"},
      {{"sessions"}, &kBadUsage, "sessions takes exactly one user"},
      {{"sessions", "Tester", "Other"}, &kBadUsage, "sessions takes exactly one user"},
      {{"grant", "", "member"}, &kRefused, "the user name is empty"},
      {{"grant", "Tester", ""}, &kRefused, "a permission is an empty string"},
      {{"grant", "Tester", "", "--force"}, &kRefused, "a permission is an empty string"},
      {{"sessions", "Tester@bot"}, &kRefused,
       "user IDs never hold \"@\": the user of the login \"Tester@bot\" is \"Tester\""},
  };
  for (const Case& c : cases) {
    // Labels the row by its arguments, with a space after each one. An empty argument shows as two
    // spaces in a row, and the empty list as an empty label.
    std::string joined;
    for (std::string_view arg : c.args) joined += std::string(arg) + " ";
    SCOPED_TRACE(joined);
    auto command = Parse(c.args);
    ASSERT_FALSE(command);
    EXPECT_TRUE(command.error().Is(*c.kind));
    EXPECT_EQ(command.error().message(), c.message);
  }
}

TEST(CommandLine, UnknownPermissionsAreRefusedWithTheKnownOnesUnlessForced) {
  // Mixes one known name with two unknown ones. The message must list just the unknown ones in the
  // order given, and "Post.Add" is among them because case matters.
  auto refused = Parse({"grant", "Tester", "post.add", "Post.Add", "admin"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kRefused));
  const std::string& message = refused.error().message();
  // Only the beginning is fixed word for word; the loop below looks for each known permission, so
  // the list can grow without a change here.
  EXPECT_TRUE(message.starts_with("unknown permission \"Post.Add\", \"admin\" (--force accepts it all the same); "
                                  "known permissions: member, channel.add, "))
      << message;
  for (const std::string& known : session::KnownPermissions()) {
    EXPECT_NE(message.find(known), std::string::npos) << known;
  }
  auto revoke = Parse({"revoke", "Tester", "admin"});
  ASSERT_FALSE(revoke) << "revoking an unknown string needs --force too";
  EXPECT_TRUE(revoke.error().Is(kRefused));

  auto forced = Parse({"grant", "Tester", "post.add", "Post.Add", "admin", "--force"});
  ASSERT_TRUE(forced) << forced.error().message();
  // With --force the known and the unknown names are kept alike, in their order and with their
  // spelling unchanged.
  EXPECT_EQ(forced->permissions, (std::vector<std::string>{"post.add", "Post.Add", "admin"}));
}

TEST(KnownPermissions, TheTablesNamesAreKnownAndTheDefaultsAmongThem) {
  // What the table holds is checked against the schema in session/permissions_test.cpp.
  for (const session::PermissionRow& row : session::kPermissions) {
    const std::vector<std::string> one = {std::string(row.name)};
    EXPECT_TRUE(UnknownPermissions(one).empty()) << row.name;
  }
  EXPECT_TRUE(UnknownPermissions(session::DefaultPermissions()).empty());
  // Names must match exactly: one letter too many or a trailing space makes a name unknown, and
  // nothing is trimmed or corrected. The result keeps the order of the input.
  const std::vector<std::string> mixed = {"file.edit", "files.edit", "member ", "member"};
  EXPECT_EQ(UnknownPermissions(mixed), (std::vector<std::string>{"files.edit", "member "}));
}

TEST(UsageText, NamesEveryCommandAndPermission) {
  const std::string usage = UsageText();
  for (const char* part : {"users", "grant USER PERMISSION...", "revoke USER PERMISSION...", "sessions USER [--drop]",
                           "--force", "/etc/orvane/taldex.json", "./config.json"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  for (const std::string& known : session::KnownPermissions()) EXPECT_NE(usage.find(known), std::string::npos);
  for (const session::PermissionRow& row : session::kPermissions) {
    SCOPED_TRACE(std::string(row.name));
    // The line feed and two spaces tie the match to the start of a line, so a mention of the name
    // elsewhere in the text does not count. The space after it keeps a name from matching a longer
    // one that begins with it.
    const size_t at = usage.find("\n  " + std::string(row.name) + " ");
    ASSERT_NE(at, std::string::npos) << "a line of its own";
    // Cuts out the line without its line feeds: at is the line feed before it, hence the start at
    // + 1 and the length end - at - 1. For "\n  member x\n" with at 0 the next line feed is at 11,
    // which gives the 10 characters "  member x".
    const std::string line = usage.substr(at + 1, usage.find('\n', at + 1) - at - 1);
    EXPECT_TRUE(line.ends_with(" " + std::string(row.allows))) << line;
    // Compares two truths, so a star missing from a permission granted at first login fails, and
    // so does a star on one that is not.
    EXPECT_EQ(line.find(" * ") != std::string::npos, row.granted_at_first_login) << line;
  }
  EXPECT_TRUE(usage.ends_with("\n"));
}

TEST(ShortSessionID, NeverShowsAWholeID) {
  struct Case {
    std::string id;
    std::string want;
  };
  // The shown part fits half the length rounded down, at most 8 characters: 64 and 16 give 8, 10
  // gives 5, 2 gives 1, and 1 gives none. The first ID differs from its filler in just the first
  // eight characters, so a cut in the wrong place shows.
  const Case cases[] = {
      {std::string(64, 'a').replace(0, 8, "3f2a9c1b"), "3f2a9c1b…"},
      {"0123456789abcdef", "01234567…"},
      {"0123456789", "01234…"},
      {"ab", "a…"},
      {"a", "…"},
      {"", "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ShortSessionID(c.id), c.want);
  }
}

TEST(UserLine, ListsPermissionsInOrderAndEscapesControlCharacters) {
  EXPECT_EQ(UserLine({.ID = "Tester", .Nick = "", .Permissions = {"member", "post.add"}}), "Tester: member, post.add");
  EXPECT_EQ(UserLine({.ID = "Jane Doe", .Nick = "", .Permissions = {}}), "Jane Doe: (none)");
  // An escape character printed raw would let a stored name clear the terminal, and a line feed
  // would break the line in two. In the expected text "\\x0ab" is the escaped line feed followed
  // by the letter b. The byte 7f lies outside the range below 20 hex and needs its own handling.
  EXPECT_EQ(UserLine({.ID = "evil\x1b[2J", .Nick = "", .Permissions = {"a\nb", "\x7f"}}), "evil\\x1b[2J: a\\x0ab, \\x7f");
  // Bytes of 80 hex and above belong to multi-byte characters. They are negative where char is
  // signed, so a plain "less than a space" comparison would wrongly escape them.
  EXPECT_EQ(Printable("Zoë ✓"), "Zoë ✓") << "UTF-8 stays as it is";
}

TEST(Expired, OnlyAfterSevenDays) {
  // A fixed time instead of the clock makes the boundary exact: an age of 604800 seconds still
  // counts, and 604801 is expired.
  const base::Time now = base::FromUnixMillis(1'700'000'000'000);
  const int64_t week = 7 * 24 * 60 * 60;
  EXPECT_FALSE(Expired({.ID = "x", .Time = base::AddSeconds(now, -week)}, now)) << "exactly 7 days still counts";
  EXPECT_TRUE(Expired({.ID = "x", .Time = base::AddSeconds(now, -week - 1)}, now));
  EXPECT_FALSE(Expired({.ID = "x", .Time = now}, now));
}

}  // namespace
}  // namespace taldex::admin
