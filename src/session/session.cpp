#include "session/session.h"

#include <utility>

#include "config/config.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "session/stored.h"
#include "wikilogin/wikilogin.h"

namespace taldex::session {
namespace {

constexpr int64_t kLoginCookieSeconds = 90 * 24 * 60 * 60;

// A store error never carries the session ID to the client or a log: a
// driver text may quote the document it refused.
base::Error WithoutSessionID(const base::Error& error, const std::string& id) {
  std::string message = error.message();
  for (size_t at = message.find(id); !id.empty() && at != std::string::npos; at = message.find(id, at))
    message.replace(at, id.size(), "<session>");
  return error.kind() ? base::Error(*error.kind(), std::move(message)) : base::Error(std::move(message));
}

}  // namespace

Session::Session(http::Response* response) : response_(response) {}

Session::Session(http::Response* response, std::string id, base::Time time, std::string userID)
    : id_(std::move(id)), time_(time), user_id_(std::move(userID)), response_(response) {}

std::string Session::ID() const {
  std::lock_guard lock(mutex_);
  return id_;
}

base::Time Session::Time() const {
  std::lock_guard lock(mutex_);
  return time_;
}

std::string Session::UserID() const {
  std::lock_guard lock(mutex_);
  return user_id_;
}

base::Status Session::Login(std::string_view username, std::string_view password) {
  const config::Config config = config::Global();
  if (auto checked = wikilogin::Check(config.Wiki.URL, username, password); !checked) return checked;

  std::string userID(username.substr(0, username.find('@')));
  auto id = NewSessionID();
  if (!id) return base::Fail(id.error());

  const base::Time now = ClockNow();
  {
    std::lock_guard lock(mutex_);
    id_ = *id;
    user_id_ = userID;
    time_ = now;
    user_.reset();  // a user loaded under a former login is not this one
  }
  auto inserted = SessionsCollection().InsertOne(SessionDocument(*id, now, userID));
  if (!inserted) return base::Fail(WithoutSessionID(inserted.error(), *id));
  SetCookie(*id, base::AddSeconds(now, kLoginCookieSeconds));

  auto user = FindUser(userID);
  if (user) return base::Ok();
  if (!user.error().Is(mongo::kNotFound)) return base::Fail(user.error());
  const session::User fresh{.ID = userID, .Nick = "", .Permissions = DefaultPermissions()};
  auto created = UsersCollection().InsertOne(UserDocument(fresh));
  // A concurrent first login of the same user may have created it first.
  if (!created && !mongo::IsDuplicateKey(created.error())) return base::Fail(created.error());
  return base::Ok();
}

void Session::Logout() {
  SetCookie("", base::FromUnixMillis(0));
  std::string id;
  {
    std::lock_guard lock(mutex_);
    id = std::exchange(id_, std::string());
    user_id_.clear();
    user_.reset();
  }
  if (!id.empty()) (void)SessionsCollection().DeleteOne(mongo::Filter("_id", id));
}

std::shared_ptr<const session::User> Session::User() {
  std::lock_guard lock(mutex_);
  if (user_) return user_;
  if (user_id_.empty()) return nullptr;
  auto user = FindUser(user_id_);
  if (!user) return nullptr;
  user_ = std::make_shared<const session::User>(std::move(*user));
  return user_;
}

void Session::SetCookie(std::string value, base::Time expires) {
  if (response_ == nullptr) return;
  // The value is a session ID (hex) or empty, which the cookie format accepts.
  (void)response_->SetCookie(SessionCookie(std::move(value), expires));
}

}  // namespace taldex::session
