/*
 * Picks the function for a command's verb, lets it call the database functions for users or
 * sessions, and writes the outcome to out. Each of these functions makes its database call first
 * and returns an error unprinted, so a failed command leaves nothing in out. User IDs, permissions
 * and session IDs pass through Printable on their way there.
 */
#include "cmd/taldex-admin/run.h"

#include <fmt/format.h>

#include "cmd/taldex-admin/sessions.h"
#include "cmd/taldex-admin/users.h"

namespace taldex::admin {
namespace {

// Zero takes the plural: "0 sessions", "1 session", "2 sessions".
std::string Plural(size_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

base::Status RunUsers(const Collections& collections, std::ostream& out) {
  auto users = ListUsers(collections.users);
  if (!users) return base::Fail(users.error());
  if (users->empty()) out << "no users: a record is made at a user's first login or first grant\n";
  for (const session::User& user : *users) out << UserLine(user) << '\n';
  return base::Ok();
}

// The line printed is the record that Grant returned, so it also shows permissions the user held
// before.
base::Status RunGrant(const Command& command, const Collections& collections, std::ostream& out) {
  auto granted = Grant(collections.users, command.user, command.permissions);
  if (!granted) return base::Fail(granted.error());
  if (granted->created) {
    out << "created user " << Printable(command.user) << ", who never logged in, with the default permissions\n";
  }
  out << UserLine(granted->user) << '\n';
  return base::Ok();
}

// Prints what the user has left. Naming a permission the user does not hold is no error: the list
// comes back without a change.
base::Status RunRevoke(const Command& command, const Collections& collections, std::ostream& out) {
  auto revoked = Revoke(collections.users, command.user, command.permissions);
  if (!revoked) return base::Fail(revoked.error());
  out << UserLine(*revoked) << '\n';
  return base::Ok();
}

base::Status RunSessions(const Command& command, const Collections& collections, std::ostream& out,
                         const base::Time& now) {
  const std::string user = Printable(command.user);
  if (command.drop) {
    auto dropped = DropSessions(collections.sessions, command.user);
    if (!dropped) return base::Fail(dropped.error());
    // Dropping nothing still succeeds, but then the line ends after the user, since nobody was
    // logged out.
    out << "dropped " << Plural(static_cast<size_t>(*dropped), "session", "sessions") << " of " << user
        << (*dropped > 0 ? ": logged out everywhere\n" : "\n");
    return base::Ok();
  }
  auto sessions = ListSessions(collections.sessions, command.user);
  if (!sessions) return base::Fail(sessions.error());
  if (sessions->empty()) {
    out << user << " has no stored sessions\n";
    return base::Ok();
  }
  out << Plural(sessions->size(), "session", "sessions") << " of " << user << ", the most recently used first:\n";
  for (const StoredSession& session : *sessions) {
    // The ID is shortened before it is escaped, so the cut cannot fall inside a \xNN sequence.
    out << "  " << Printable(ShortSessionID(session.ID)) << "  used " << base::FormatRFC3339(base::ToLocal(session.Time))
        << (Expired(session, now) ? "  (expired)" : "") << '\n';
  }
  return base::Ok();
}

}  // namespace

base::Status Run(const Command& command, const Collections& collections, std::ostream& out, const base::Time& now) {
  switch (command.verb) {
    case Verb::kUsers:
      return RunUsers(collections, out);
    case Verb::kGrant:
      return RunGrant(command, collections, out);
    case Verb::kRevoke:
      return RunRevoke(command, collections, out);
    case Verb::kSessions:
      return RunSessions(command, collections, out, now);
    // main answers help before it connects to the database; a help command that does get here is
    // given the same text.
    case Verb::kHelp:
      break;
  }
  out << UsageText();
  return base::Ok();
}

// Two permissions give "bob: a, b".
std::string UserLine(const session::User& user) {
  std::string line = Printable(user.ID) + ":";
  if (user.Permissions.empty()) return line + " (none)";
  for (size_t i = 0; i < user.Permissions.size(); ++i) line += (i == 0 ? " " : ", ") + Printable(user.Permissions[i]);
  return line;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
    // cast keeps UTF-8 text, such as the "…" of a shortened ID, unescaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      // A line feed becomes \x0a, an escape character \x1b.
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace taldex::admin
