// Running one command of taldex-admin against the server's collections.
#pragma once

#include <ostream>

#include "base/result.h"
#include "base/time.h"
#include "cmd/taldex-admin/command_line.h"
#include "mongo/collection.h"
#include "session/user.h"

namespace taldex::admin {

struct Collections {
  mongo::Collection users;     // "core.users"
  mongo::Collection sessions;  // "core.sessions"
};

// Runs command (any verb but help) and writes what it found or changed to out.
// now decides which listed sessions are shown as expired.
base::Status Run(const Command& command, const Collections& collections, std::ostream& out, const base::Time& now);

// "ID: first, second" ("ID: (none)" without permissions), one line without its
// line feed; control characters of stored values are shown escaped.
std::string UserLine(const session::User& user);

// text with control characters (and DEL) written as \xNN, so a stored value
// cannot steer the operator's terminal.
std::string Printable(std::string_view text);

}  // namespace taldex::admin
