// The login of the queries that need one (most reads need none). Every such
// query asks here instead of reading the session itself, so the refusal is
// the same value and text everywhere.
#pragma once

#include <memory>

#include "base/context.h"
#include "base/result.h"
#include "session/user.h"

namespace taldex::api::queries {

// The request's logged-in user; null when nobody is logged in.
std::shared_ptr<const session::User> CurrentUser(const base::Context& ctx);

// The request's logged-in user, or the queries' "Unauthorized" when nobody
// is logged in.
base::Result<std::shared_ptr<const session::User>> RequireUser(const base::Context& ctx);

}  // namespace taldex::api::queries
