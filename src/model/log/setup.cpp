// Set-up of the package's three collections, and its process-wide locks.
#include "model/log/stored.h"

#include <mutex>

#include "store/store.h"

namespace taldex::log {
namespace internal {
namespace {

// Default-constructed until the set-up functions run from the store's initialisation; the
// accessors below hand out references to these same objects, so they are for use after that.
mongo::Collection logs;
mongo::Collection posts;
mongo::Collection unknown_nicks;

void setupLogs(const mongo::Database& db) {
  logs = db.GetCollection("scrivo3.logs");
  store::EnsureIndex(logs, mongo::Index({"date"}));
  store::EnsureIndex(logs, mongo::Index({"channel"}));
  store::EnsureIndex(logs, mongo::Index({"characterIds"}));
  store::EnsureIndex(logs, mongo::Index({"event"}));
  store::EnsureIndex(logs, mongo::Index({"channel", "open"}));
  // Unique, so that a short identifier names one log: posts are stored under it, and PostLogIDs
  // finds a log by it.
  store::EnsureIndexOrExit(logs, mongo::Index({"shortId"}).Unique().DropDups(), "init scrivo3.logs:");
}

void setupPosts(const mongo::Database& db) {
  posts = db.GetCollection("scrivo3.posts");
  // One single-field index for each key, not one compound index over the four.
  for (const char* key : {"logId", "time", "kind", "position"}) store::EnsureIndex(posts, mongo::Index({key}));
  store::EnsureIndexOrExit(posts, mongo::Index({"text"}).Text(), "init scrivo3.posts:");
}

void setupUnknownNicks(const mongo::Database& db) { unknown_nicks = db.GetCollection("scrivo3.unknown_nicks"); }

}  // namespace

const mongo::Collection& LogCollection() { return logs; }
const mongo::Collection& PostCollection() { return posts; }
const mongo::Collection& UnknownNickCollection() { return unknown_nicks; }

base::KeyedSharedMutex& PostLocks() {
  static base::KeyedSharedMutex* locks = new base::KeyedSharedMutex();  // outlives background tasks at exit
  return *locks;
}

// A local static is initialised once even when threads make the first call together.
std::mutex& DerivationLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace internal

void Register() {
  static std::once_flag registered;
  // Repeated or concurrent calls add the handlers once; a caller that arrives during the first
  // call waits until it has finished.
  std::call_once(registered, [] {
    store::HandleInit(internal::setupLogs);
    store::HandleInit(internal::setupPosts);
    store::HandleInit(internal::setupUnknownNicks);
  });
}

}  // namespace taldex::log
