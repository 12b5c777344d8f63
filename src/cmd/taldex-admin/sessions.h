// A user's stored sessions in "core.sessions", as an operator sees and ends
// them. A session ID is a credential: nothing here hands one out whole except
// to the caller, and the command prints only ShortSessionID.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "mongo/collection.h"

namespace taldex::admin {

struct StoredSession {
  std::string ID;
  base::Time Time;  // created or last refreshed
};

// The user's sessions, the most recently used first. Sessions older than
// 7 days are listed too: the database deletes them in its own time.
base::Result<std::vector<StoredSession>> ListSessions(const mongo::Collection& sessions, const std::string& userID);

// Removes every stored session of the user in one operation, which logs the
// user out everywhere; the number removed.
base::Result<int64_t> DropSessions(const mongo::Collection& sessions, const std::string& userID);

// True when the session no longer logs anyone in at now (more than 7 days old).
bool Expired(const StoredSession& session, const base::Time& now);

// The first 8 characters of a session ID and "…"; never the whole ID, also for
// a short one.
std::string ShortSessionID(const std::string& id);

}  // namespace taldex::admin
