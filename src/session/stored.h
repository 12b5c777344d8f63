// Internal to the session package: the collection handles its set-up keeps,
// the stored layouts, and the clock.
#pragma once

#include <string>

#include "base/result.h"
#include "base/time.h"
#include "http/cookie.h"
#include "mongo/collection.h"
#include "mongo/doc.h"
#include "session/user.h"

namespace taldex::session {

// "core.sessions" and "core.users" as the set-up functions kept them.
mongo::Collection SessionsCollection();
mongo::Collection UsersCollection();

// Now, from the test clock when one is set.
base::Time ClockNow();

// The session cookie with value, expiring at expires: HttpOnly and
// SameSite=Lax, without path, domain, Secure flag or maximum age.
http::Cookie SessionCookie(std::string value, const base::Time& expires);

// {_id, time, userId}: a stored session.
mongo::Doc SessionDocument(const std::string& id, const base::Time& time, const std::string& userID);
// {_id, nick (left out when empty), permissions}: a stored user.
mongo::Doc UserDocument(const User& user);
base::Result<User> UserFromDocument(mongo::DocView document);

}  // namespace taldex::session
