/*
 * Turns the arguments of taldex-admin into a checked Command, or into an error whose kind tells
 * the caller whether to print the usage text. ParseCommandLine picks the verb from the first
 * argument, splits the rest into operands and options, rejects options that do not belong to the
 * verb, and then checks the operands. Nothing here touches the database: user IDs are checked by
 * form only, and permissions against the session module's list. The usage text draws on the same
 * list, so help and checks agree.
 */
#include "cmd/taldex-admin/command_line.h"

#include <algorithm>
#include <optional>

#include "base/command_line.h"
#include "session/user.h"

namespace taldex::admin {
namespace {

// Puts the separator before every value but the first: "a" and "b" give "a, b", and an empty span
// gives an empty string.
std::string Joined(std::span<const std::string> values) {
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : ", ") + value;
  return out;
}

// The kind matters as much as the message: main prints the usage text after kBadUsage and only the
// message after kRefused.
std::unexpected<base::Error> BadUsage(std::string message) {
  return base::Fail(base::Error(kBadUsage, std::move(message)));
}

std::unexpected<base::Error> Refused(std::string message) {
  return base::Fail(base::Error(kRefused, std::move(message)));
}

// Matches are exact and case-sensitive. The dashed spellings of help count only as the first
// argument, since later ones go to SplitOptions.
std::optional<Verb> VerbNamed(std::string_view name) {
  if (name == "users") return Verb::kUsers;
  if (name == "grant") return Verb::kGrant;
  if (name == "revoke") return Verb::kRevoke;
  if (name == "sessions") return Verb::kSessions;
  if (name == "help" || name == "--help" || name == "-h") return Verb::kHelp;
  return std::nullopt;
}

// The operands and the options of the arguments after the command.
struct Split {
  std::vector<std::string> operands;
  bool force = false;
  bool drop = false;
};

constexpr base::OptionSpec kOptions[] = {{.name = "force"}, {.name = "drop"}};

base::Result<Split> SplitOptions(std::span<const std::string_view> args) {
  auto given = base::SplitCommandLine(args, kOptions);
  // The splitter's error is wrapped again so that it carries kBadUsage and brings up the usage
  // text.
  if (!given) return BadUsage(given.error().message());
  Split split{.operands = std::move(given->operands)};
  // Every option other than "force" sets drop, which holds only while kOptions has exactly these
  // two entries; a third needs a branch here. Repeating an option changes nothing.
  for (const base::GivenOption& option : given->options) (option.name == "force" ? split.force : split.drop) = true;
  return split;
}

// A user ID as the server stores it: the wiki name up to its first "@".
base::Status CheckUserID(const std::string& user) {
  if (user.empty()) return Refused("the user name is empty");
  // Cuts at the first "@": for "Ann@x@y" the message suggests "Ann". The command is refused rather
  // than silently run for the shortened name.
  if (auto at = user.find('@'); at != std::string::npos) {
    return Refused("user IDs never hold \"@\": the user of the login \"" + user + "\" is \"" + user.substr(0, at) +
                      "\"");
  }
  return base::Ok();
}

// Expects command.force and command.permissions to be filled in already. The order of the checks
// counts: an empty list and an empty string fail even with --force, which waives only the
// comparison with the known permissions.
base::Status CheckPermissions(const Command& command) {
  if (command.permissions.empty()) return BadUsage("name at least one permission");
  if (std::ranges::find(command.permissions, "") != command.permissions.end()) {
    return Refused("a permission is an empty string");
  }
  if (command.force) return base::Ok();
  const std::vector<std::string> unknown = UnknownPermissions(command.permissions);
  if (unknown.empty()) return base::Ok();
  std::string quoted;
  // Collects all unknown permissions into one message, each in quotes, as in "a", "b", so that one
  // run shows every misspelling.
  for (const std::string& permission : unknown) quoted += (quoted.empty() ? "\"" : ", \"") + permission + "\"";
  return Refused("unknown permission " + quoted + " (--force accepts it all the same); known permissions: " +
                    Joined(session::KnownPermissions()));
}

}  // namespace

// Keeps the order of wanted, and its duplicates too; ParseCommandLine has dropped those before it
// gets here.
std::vector<std::string> UnknownPermissions(std::span<const std::string> wanted) {
  const std::vector<std::string>& known = session::KnownPermissions();
  std::vector<std::string> unknown;
  for (const std::string& permission : wanted) {
    if (std::ranges::find(known, permission) == known.end()) unknown.push_back(permission);
  }
  return unknown;
}

base::Result<Command> ParseCommandLine(std::span<const std::string_view> args) {
  if (args.empty()) return BadUsage("name a command");
  const std::optional<Verb> verb = VerbNamed(args[0]);
  if (!verb) return BadUsage("unknown command \"" + std::string(args[0]) + "\"");
  auto split = SplitOptions(args.subspan(1));
  if (!split) return base::Fail(split.error());

  Command command;
  command.verb = *verb;
  command.force = split->force;
  command.drop = split->drop;
  // Options are matched to the verb before operands are looked at, so "users --force x" complains
  // about --force and not about x.
  const bool takes_force = *verb == Verb::kGrant || *verb == Verb::kRevoke;
  if (command.force && !takes_force) return BadUsage("--force belongs to grant and revoke");
  if (command.drop && *verb != Verb::kSessions) return BadUsage("--drop belongs to sessions");

  std::vector<std::string>& operands = split->operands;
  switch (*verb) {
    case Verb::kHelp:
    case Verb::kUsers:
      // This covers help as well: "help grant" is bad usage, not help on one command.
      if (!operands.empty()) return BadUsage("unexpected argument \"" + operands.front() + "\"");
      return command;
    case Verb::kSessions:
      if (operands.size() != 1) return BadUsage("sessions takes exactly one user");
      command.user = operands.front();
      if (auto checked = CheckUserID(command.user); !checked) return base::Fail(checked.error());
      return command;
    case Verb::kGrant:
    case Verb::kRevoke:
      if (operands.empty()) return BadUsage("name a user and at least one permission");
      command.user = operands.front();
      if (auto checked = CheckUserID(command.user); !checked) return base::Fail(checked.error());
      // Starts after the user and keeps the first of equal permissions: "grant Ann a b a" leaves a
      // and b. With a user alone the loop does not run, and CheckPermissions reports the empty
      // list.
      for (auto it = operands.begin() + 1; it != operands.end(); ++it) {
        if (std::ranges::find(command.permissions, *it) == command.permissions.end()) {
          command.permissions.push_back(*it);
        }
      }
      if (auto checked = CheckPermissions(command); !checked) return base::Fail(checked.error());
      return command;
  }
  // Each Verb returns inside the switch, so this line only gives the function a result on its last
  // path. A new Verb needs its own case, or it ends here with a misleading message.
  return BadUsage("name a command");
}

namespace {

// One line per known permission: its name, a star when a first login grants
// it, and what it allows.
std::string PermissionTable() {
  size_t width = 0;
  // The longest name sets the column width, so the subtraction in the padding below cannot wrap
  // around. With names of 3 and 8 characters, the shorter gets 5 spaces.
  for (const session::PermissionRow& row : session::kPermissions) width = std::max(width, row.name.size());
  std::string table = "\nWhat each permission allows (* granted at the first login):\n";
  for (const session::PermissionRow& row : session::kPermissions) {
    table += "  " + std::string(row.name) + std::string(width - row.name.size(), ' ');
    // Both markers are three characters wide, which keeps the last column aligned.
    table += row.granted_at_first_login ? " * " : "   ";
    table += std::string(row.allows) + "\n";
  }
  return table;
}

}  // namespace

std::string UsageText() {
  // The permission lists are read at each call, so only the prose needs editing by hand.
  // PermissionTable comes last and supplies both the blank line before it and the closing line
  // feed.
  return "usage: taldex-admin COMMAND [ARGUMENTS]\n"
         "\n"
         "Commands:\n"
         "  users                                 list every user with their permissions\n"
         "  grant USER PERMISSION... [--force]    give USER the permissions; a user who never\n"
         "                                        logged in is created with the default\n"
         "                                        permissions first\n"
         "  revoke USER PERMISSION... [--force]   take the permissions from USER\n"
         "  sessions USER [--drop]                list USER's stored sessions; with --drop,\n"
         "                                        remove them all (logs USER out everywhere)\n"
         "  help                                  show this text\n"
         "\n"
         "Options:\n"
         "  --force   accept permission strings that the system does not know\n"
         "  --drop    with sessions: remove the sessions instead of listing them\n"
         "  --        end of options\n"
         "\n"
         "USER is the user ID: the wiki user name up to its first \"@\", exactly as typed at\n"
         "login. The database is the server's: the configuration is read from\n"
         "/etc/orvane/taldex.json, else ./config.json.\n"
         "\n"
         "Default permissions: " +
         Joined(session::DefaultPermissions()) +
         "\n"
         "Known permissions: " +
         Joined(session::KnownPermissions()) + "\n" + PermissionTable();
}

}  // namespace taldex::admin
