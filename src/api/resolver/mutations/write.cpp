/*
 * Holds the parts of RunWrite that depend on no template type: the checks that can refuse a write
 * before the model call, and the cleanup and history record that come after it.
 */
#include "api/resolver/mutations/write.h"

#include "api/loader/loader.h"
#include "model/change/change.h"
#include "session/session.h"

namespace taldex::api::mutations {

base::Result<std::shared_ptr<const session::User>> Authorize(const base::Context& ctx,
                                                              std::span<const session::Permission> permissions) {
  std::shared_ptr<const session::User> user = session::FromContext(ctx)->User();
  // The null test comes first because Permitted needs a user to ask.
  if (!user || !user->Permitted(permissions)) return base::Fail(kUnauthorized);
  return user;
}

base::Status CheckOwner(const session::User& user, const std::optional<std::string>& author,
                        std::span<const session::Permission> override_permissions, const base::ErrorKind& denied) {
  // Only nullopt skips the rule; an empty author is still compared with the user's ID.
  if (!author || *author == user.ID || user.Permitted(override_permissions)) return base::Ok();
  return base::Fail(denied);
}

void ForgetReadRecords(const base::Context& ctx) {
  // A context without a loader has nothing to clear.
  if (auto loader = loader::FromContext(ctx)) loader->ClearCache();
}

void SubmitChange(change::Reservation room, const session::User& user, ChangeRecord change) {
  room.Submit(std::move(change.model), std::move(change.op), user.ID, std::move(change.objectID),
              std::move(change.data));
}

}  // namespace taldex::api::mutations
