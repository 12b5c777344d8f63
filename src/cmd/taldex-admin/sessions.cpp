/*
 * Finds and deletes a user's sessions by their "userId" field, and decides how an operator sees
 * one: expired or not, and under a shortened ID.
 */
#include "cmd/taldex-admin/sessions.h"

#include <algorithm>

#include "mongo/builder.h"

namespace taldex::admin {
namespace {

// 604800 seconds. It only marks sessions in the listing and deletes none.
constexpr int64_t kSessionLifeSeconds = 7 * 24 * 60 * 60;
constexpr size_t kShownCharacters = 8;

}  // namespace

base::Result<std::vector<StoredSession>> ListSessions(const mongo::Collection& sessions, const std::string& userID) {
  mongo::Builder newest_first;
  // -1 sorts descending, so the latest time comes first.
  newest_first.Int32("time", -1);
  auto documents =
      sessions.Find(mongo::Filter("userId", userID), mongo::FindOptions().Sort(std::move(newest_first).Build()));
  if (!documents) return base::Fail(documents.error());
  std::vector<StoredSession> listed;
  listed.reserve(documents->size());
  for (const mongo::Doc& document : *documents) {
    // One document without a readable ID or time fails the whole listing.
    auto id = document.view().GetString("_id");
    auto time = document.view().GetTime("time");
    // The error texts name the key, never the ID.
    if (!id) return base::Fail("a stored session is unreadable: " + id.error().message());
    if (!time) return base::Fail("a stored session is unreadable: " + time.error().message());
    listed.push_back(StoredSession{.ID = std::move(*id), .Time = *time});
  }
  return listed;
}

base::Result<int64_t> DropSessions(const mongo::Collection& sessions, const std::string& userID) {
  return sessions.DeleteMany(mongo::Filter("userId", userID));
}

bool Expired(const StoredSession& session, const base::Time& now) {
  // A session aged exactly 7 days has not expired yet.
  return base::SecondsBetween(session.Time, now) > static_cast<double>(kSessionLifeSeconds);
}

// An ID of 32 characters shows 8, one of 10 shows 5, and one of a single character shows only "…".
std::string ShortSessionID(const std::string& id) {
  // At most half of a short ID shows, so no ID is ever printed whole.
  return id.substr(0, std::min(kShownCharacters, id.size() / 2)) + "…";
}

}  // namespace taldex::admin
