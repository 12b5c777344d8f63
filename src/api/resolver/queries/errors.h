// The shared error values of the queries. The mutations hold their own pair
// with the same texts (mutations/errors.h).
#pragma once

#include "base/result.h"

namespace taldex::api::queries {

// No logged-in user, or one without the permission the query needs.
inline constexpr base::ErrorKind kUnauthorized{"Unauthorized"};
// A user who may use the query but fails its ownership rule.
inline constexpr base::ErrorKind kPermissionDenied{"Permission denied"};
// character with both an ID and a nick, or with neither.
inline constexpr base::ErrorKind kCharacterByIDOrNick{"You can only query character by ID or Nick"};
// logs with a negative limit (0 means none).
inline constexpr base::ErrorKind kNegativeLimit{"limit must be 0 or more"};

}  // namespace taldex::api::queries
