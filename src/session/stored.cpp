/*
 * Holds the session package's collection handles, turns sessions and users into documents and
 * users back again, and supplies the clock. Register queues the two set-up functions with the
 * store, which later calls them with the database; until then the handles are default-constructed.
 * The getters return copies taken under the mutex, so no query runs while it is held.
 */
#include "session/stored.h"

#include <functional>
#include <mutex>

#include "base/log.h"
#include "mongo/builder.h"
#include "mongo/client.h"
#include "mongo/fields.h"
#include "session/session.h"
#include "store/store.h"

namespace taldex::session {
namespace {

constexpr int32_t kSessionExpirySeconds = 7 * 24 * 60 * 60;

// Guarded so a test that sets up a fresh database never races a late reader.
std::mutex handles_mutex;
mongo::Collection sessions_collection;
mongo::Collection users_collection;

// Guards test_clock, which tests may replace while other threads read the time.
std::mutex clock_mutex;
std::function<base::Time()> test_clock;

void setupSessions(const mongo::Database& db) {
  mongo::Collection sessions = db.GetCollection("core.sessions");
  store::EnsureIndex(sessions, mongo::Index({"nick"}));
  store::EnsureIndex(sessions, mongo::Index({"userId"}));
  // Unlike the two indexes above, this one must exist: without it the database would never delete
  // old sessions, so a failure here is fatal.
  auto expiry = sessions.CreateIndex(mongo::Index({"time"}).Named("time").ExpireAfterSeconds(kSessionExpirySeconds));
  if (!expiry) base::Fatal(expiry.error().message());
  // Locked only now, so that readers of the handles don't wait for the index calls.
  std::lock_guard lock(handles_mutex);
  sessions_collection = std::move(sessions);
}

void setupUsers(const mongo::Database& db) {
  mongo::Collection users = db.GetCollection("core.users");
  std::lock_guard lock(handles_mutex);
  users_collection = std::move(users);
}

}  // namespace

mongo::Collection SessionsCollection() {
  std::lock_guard lock(handles_mutex);
  return sessions_collection;
}

mongo::Collection UsersCollection() {
  std::lock_guard lock(handles_mutex);
  return users_collection;
}

base::Time ClockNow() {
  {
    // The test clock runs while this lock is held, so it must not call ClockNow or
    // SetClockForTesting itself.
    std::lock_guard lock(clock_mutex);
    if (test_clock) return test_clock();
  }
  return base::Now();
}

void SetClockForTesting(std::function<base::Time()> now) {
  std::lock_guard lock(clock_mutex);
  test_clock = std::move(now);
}

http::Cookie SessionCookie(std::string value, const base::Time& expires) {
  http::Cookie cookie;
  cookie.name = std::string(kCookieName);
  cookie.value = std::move(value);
  cookie.expires = base::ToUTC(expires);
  cookie.http_only = true;
  cookie.same_site = http::SameSite::kLax;
  return cookie;
}

// The order of the builder calls is the order of the stored keys; keep it when adding a field.
mongo::Doc SessionDocument(const std::string& id, const base::Time& time, const std::string& userID) {
  mongo::Builder builder;
  builder.Str("_id", id).Time("time", time).Str("userId", userID);
  return std::move(builder).Build();
}

mongo::Doc UserDocument(const User& user) {
  mongo::Builder builder;
  builder.Str("_id", user.ID).Str("nick", user.Nick, mongo::Empty::kOmit).Strings("permissions", user.Permissions);
  return std::move(builder).Build();
}

base::Result<User> UserFromDocument(mongo::DocView document) {
  User user;
  mongo::FieldReader read(document);
  // A record without a permission list grants nothing.
  read.Required("_id", user.ID).Optional("nick", user.Nick).Optional("permissions", user.Permissions);
  // One check covers all three reads; on an error the partly filled user is dropped.
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return user;
}

void Register() {
  static std::once_flag registered;
  // HandleInit appends without looking for duplicates, so the flag is what keeps a second call
  // from queueing both functions again.
  std::call_once(registered, [] {
    store::HandleInit(setupSessions);
    store::HandleInit(setupUsers);
  });
}

}  // namespace taldex::session
