// The command line of taldex-admin: which command, for whom, with what.
//
//   taldex-admin users
//   taldex-admin grant USER PERMISSION... [--force]
//   taldex-admin revoke USER PERMISSION... [--force]
//   taldex-admin sessions USER [--drop]
//   taldex-admin help
//
// Options may stand anywhere after the command; "--" ends them, so a later
// argument that starts with "-" is taken as it is.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace taldex::admin {

enum class Verb { kHelp, kUsers, kGrant, kRevoke, kSessions };

struct Command {
  Verb verb = Verb::kHelp;
  std::string user;                      // grant, revoke, sessions
  std::vector<std::string> permissions;  // grant, revoke: as given, duplicates dropped
  bool force = false;                    // grant, revoke: accept unknown permissions
  bool drop = false;                     // sessions: remove instead of listing
};

// ParseCommandLine: the arguments do not form a command (show the usage).
inline constexpr base::ErrorKind kBadUsage{"bad usage"};
// ParseCommandLine: a well-formed command that names something it may not:
// an unknown permission without --force, an empty permission, a user ID with
// "@".
inline constexpr base::ErrorKind kRefused{"refused"};

// The command that args (without the program name) ask for, or a message
// that says what is wrong with them, of kind kBadUsage or kRefused.
// Permission strings are checked against the known ones unless --force is
// given.
base::Result<Command> ParseCommandLine(std::span<const std::string_view> args);

// The permissions in wanted that the system does not know, in their order.
std::vector<std::string> UnknownPermissions(std::span<const std::string> wanted);

// What the command does and how to call it, ending with a line feed.
std::string UsageText();

}  // namespace taldex::admin
