#include <mutex>
#include <unordered_set>

#include "base/random.h"
#include "base/task.h"
#include "mongo/builder.h"
#include "mongo/fields.h"
#include "session/session.h"
#include "session/stored.h"

namespace taldex::session {
namespace {

constexpr double kValidSeconds = 7 * 24 * 60 * 60;  // exactly 7 days is still valid
constexpr double kRefreshAfterSeconds = 30;
constexpr int64_t kCookieSeconds = 7 * 24 * 60 * 60;
constexpr size_t kSessionIDBytes = 32;

const base::ContextKey<Session> kSessionKey{{"session context key"}};

// Refreshes waiting to be written, one at a time on a queue of their own, so
// that they never wait behind other background work, nor it behind them.
// A session waits there at most once (a burst of requests with one cookie
// writes once), and at most kMaxWaitingRefreshes wait; beyond that a refresh is
// dropped, which only makes a later request of that session try again.
class Refreshes {
 public:
  void Request(const std::string& id, const base::Time& now) {
    {
      std::lock_guard lock(mutex_);
      if (!waiting_.insert(id).second) return;  // the waiting write will do
    }
    const bool queued = queue_->TryPost([this, sessions = SessionsCollection(), id, now] {
      {
        std::lock_guard lock(mutex_);
        waiting_.erase(id);  // from here a new request queues a new write
      }
      mongo::Builder update;
      update.Doc("$set", [&](mongo::Builder& set) { set.Time("time", now); });
      (void)sessions.UpdateOne(mongo::Filter("_id", id), std::move(update).Build());
    });
    if (!queued) {
      std::lock_guard lock(mutex_);
      waiting_.erase(id);
    }
  }
  void WaitIdle() { queue_->WaitIdle(); }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> waiting_;
  base::SerialQueue* queue_ = new base::SerialQueue(kMaxWaitingRefreshes);  // outlives its tasks at exit
};

Refreshes& TheRefreshes() {
  static Refreshes* refreshes = new Refreshes();
  return *refreshes;
}

// The stored session's time is moved to now; the request does not wait, and
// the outcome does not matter (a failure only makes the next request try again).
void RefreshInBackground(const std::string& id, const base::Time& now) { TheRefreshes().Request(id, now); }

// The valid stored session that the cookie names, or null.
std::shared_ptr<Session> FindValidSession(http::Response& response, const std::string& cookie) {
  auto document = SessionsCollection().FindOne(mongo::Filter("_id", cookie));
  if (!document) return nullptr;
  std::string id, userID;
  base::Time time;
  mongo::FieldReader read(*document);
  read.Required("_id", id).Required("time", time).Optional("userId", userID);
  if (!read.status()) return nullptr;

  const base::Time now = ClockNow();
  const double age = base::SecondsBetween(time, now);
  if (age > kValidSeconds) return nullptr;

  base::Time session_time = time;
  if (!id.empty() && age > kRefreshAfterSeconds) {
    session_time = now;
    RefreshInBackground(cookie, now);
  }
  auto session = std::make_shared<Session>(&response, std::move(id), session_time, std::move(userID));
  (void)response.SetCookie(SessionCookie(cookie, base::AddSeconds(now, kCookieSeconds)));
  return session;
}

}  // namespace

void WaitRefreshesIdleForTesting() { TheRefreshes().WaitIdle(); }

std::shared_ptr<Session> Load(http::Response& response, http::Request& request) {
  std::shared_ptr<Session> session;
  if (auto cookie = request.Cookie(kCookieName)) session = FindValidSession(response, *cookie);
  if (!session) session = std::make_shared<Session>(&response);
  request.context = contextWithSession(request.context, session);
  return session;
}

std::shared_ptr<Session> FromContext(const base::Context& ctx) {
  if (auto session = ctx.Value(kSessionKey)) return session;
  return std::make_shared<Session>(nullptr);
}

base::Context contextWithSession(const base::Context& ctx, std::shared_ptr<Session> session) {
  return ctx.With(kSessionKey, std::move(session));
}

base::Result<std::string> NewSessionID() {
  auto bytes = base::SecureRandomBytes(kSessionIDBytes);
  if (!bytes) return base::Fail(bytes.error());
  return base::HexLower(*bytes);
}

}  // namespace taldex::session
