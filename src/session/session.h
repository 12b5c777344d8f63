// Sessions: who is making a request.
//
// Every request on "/graphql" and "/upload" passes through Load, which turns
// the session cookie into a Session in the request's context; resolvers take
// it out with FromContext and ask it for the User.
//
// Stored layout, collection "core.sessions", keys in this order:
//   _id     string    ID: 64 lower-case hexadecimal digits (32 secure random bytes)
//   time    datetime  Time: created or last refreshed; the database deletes the
//                     session 7 days (604800 s) after it (index "time")
//   userId  string    UserID: the logged-in user
//
// The cookie "orvane_session" carries the session ID. It is always HttpOnly and
// SameSite=Lax (another site cannot make a browser send it along with a
// write); it has no path, domain or Secure flag. A login sets it for 90 days,
// every request with a valid session re-issues it for 7 days, a logout drops
// it. The session ID is a credential: it never goes to the process log or
// into an error text.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/result.h"
#include "base/time.h"
#include "http/request.h"
#include "http/response.h"
#include "session/user.h"

namespace taldex::session {

inline constexpr std::string_view kCookieName = "orvane_session";

// One request's session. Safe for concurrent use by the request's resolvers.
class Session {
 public:
  // An anonymous session (no ID, no user, zero time) whose cookies go to
  // response; a null response sets no cookies.
  explicit Session(http::Response* response = nullptr);
  Session(http::Response* response, std::string id, base::Time time, std::string userID);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session ID; empty for a request without a valid session.
  std::string ID() const;
  // When the session was created or last refreshed; zero when anonymous.
  base::Time Time() const;
  // The logged-in user's ID; empty when nobody is logged in.
  std::string UserID() const;

  // Checks the credentials with the wiki (the configured wiki URL, the user
  // name exactly as typed), then makes a new stored session for the user ID
  // (the name up to its first "@") and sets the 90-day cookie. The first login
  // of a user creates the user with DefaultPermissions; a later one keeps the
  // stored permissions. Errors, in this order: the wiki check's (nothing
  // stored, no cookie), the random source's, the store's for the session
  // (no cookie), the store's for the user (session and cookie stay).
  base::Status Login(std::string_view username, std::string_view password);

  // Drops the cookie, forgets the user and the IDs, and removes the stored
  // session. Never fails, also without a login.
  void Logout();

  // The logged-in user, read at most once per session (concurrent callers
  // wait for the first); null when nobody is logged in or the record cannot
  // be read.
  std::shared_ptr<const session::User> User();

 private:
  void SetCookie(std::string value, base::Time expires);

  mutable std::mutex mutex_;  // guards the fields below
  std::string id_;
  base::Time time_;
  std::string user_id_;
  std::shared_ptr<const session::User> user_;  // once loaded
  http::Response* const response_;
};

// Session-time refreshes that may wait to be written at once.
inline constexpr size_t kMaxWaitingRefreshes = 4096;

// Reads the session cookie of request, and puts the Session into
// request.context (also returned). A stored session at most 7 days old is
// valid: its stored time is refreshed in the background when it is more than
// 30 seconds old, and the cookie is re-issued for 7 days. Unknown, unreadable
// and expired sessions give an anonymous session and set no cookie. Never fails.
// Refreshes run on a queue of their own; a session waits there at most once,
// and past kMaxWaitingRefreshes waiting a refresh is dropped (a later request
// tries again).
std::shared_ptr<Session> Load(http::Response& response, http::Request& request);

// For tests: waits until no session refresh waits or runs.
void WaitRefreshesIdleForTesting();

// The session that Load put into ctx. A context that never passed through Load
// gets an anonymous session that sets no cookies.
std::shared_ptr<Session> FromContext(const base::Context& ctx);

// ctx carrying session under the session's context key.
base::Context contextWithSession(const base::Context& ctx, std::shared_ptr<Session> session);

// A new session ID: 64 lower-case hexadecimal digits from 32 secure random bytes.
base::Result<std::string> NewSessionID();

// Registers the set-up of "core.sessions" and then "core.users" with the
// store (see cmd/taldex-graphiql/registry.h); registering twice has no effect.
void Register();

// Tests: the clock that sessions read (nullptr: the real one).
void SetClockForTesting(std::function<base::Time()> now);

}  // namespace taldex::session
