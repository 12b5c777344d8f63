#include "model/counter/counter.h"

#include <mutex>
#include <functional>
#include <string>

#include "mongo/builder.h"
#include "mongo/collection.h"
#include "mongo/error.h"
#include "store/store.h"

namespace taldex::counter {

namespace {

mongo::Collection counters;  // "core.counters", set once at start-up

void setupCounters(const mongo::Database& db) { counters = db.GetCollection("core.counters"); }

// Draws of one key are also taken one at a time within the process. The
// find-and-modify is atomic on MongoDB, which is what keeps processes apart;
// the lock keeps the numbers distinct on servers whose find-and-modify is not
// (the in-memory stand-in used in tests). Keys are spread over stripes so that
// different counters seldom wait for each other.
constexpr size_t kStripes = 64;
std::mutex& StripeFor(const std::string& key) {
  static std::mutex stripes[kStripes];
  return stripes[std::hash<std::string>{}(key) % kStripes];
}

// Two first draws of a new counter may both try to insert it; the server then
// refuses one with a duplicate key, and that draw simply goes again (the
// document exists by then).
constexpr int kAttempts = 3;

}  // namespace

base::Result<int64_t> Next(std::string_view category, std::string_view name) {
  const std::string key = std::string(category) + "." + std::string(name);
  const mongo::Doc filter = mongo::Filter("_id", key);
  mongo::Builder inc;
  inc.Doc("$inc", [](mongo::Builder& fields) { fields.Int32("value", 1); });
  const mongo::Doc update = std::move(inc).Build();
  const auto options = mongo::FindAndModifyOptions().Upsert().ReturnNew();
  std::lock_guard lock(StripeFor(key));
  for (int attempt = 1;; ++attempt) {
    auto counter = counters.FindOneAndUpdate(filter, update, options);
    if (!counter) {
      if (mongo::IsDuplicateKey(counter.error()) && attempt < kAttempts) continue;
      return std::unexpected(counter.error());
    }
    return counter->view().GetInt("value");
  }
}

void Register() {
  static std::once_flag registered;
  std::call_once(registered, [] { store::HandleInit(setupCounters); });
}

}  // namespace taldex::counter
