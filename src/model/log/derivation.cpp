// Deriving the characters of a log from its posts, and the full refresh.
#include "model/log/derivation.h"

#include <algorithm>
#include <atomic>

#include "base/log.h"

#include "model/character/character.h"
#include "model/log/stored.h"
#include "mongo/error.h"

namespace taldex::log {
namespace {

using internal::UnknownNickCollection;

// Counts each nick once more in the unknown nicks, in one round trip; the
// counts are a by-product, so a failure is dropped.
void addUnknownNicks(const std::vector<std::string>& nicks) {
  // When each nick has its character there is nothing to count, and the round trip is saved.
  if (nicks.empty()) return;
  std::vector<mongo::BulkOp> upserts;
  upserts.reserve(nicks.size());
  for (const std::string& nick : nicks) {
    mongo::Builder inc;
    // As an upsert, the first count creates the entry with score 1 and later ones add 1. Scores
    // count derivations, not logs: a log derived three times since the last clearing adds 3 for
    // each nick still unknown.
    inc.Doc("$inc", [](mongo::Builder& by) { by.Int32("score", 1); });
    upserts.push_back(mongo::BulkOp::Upsert(mongo::Filter("_id", nick), std::move(inc).Build()));
  }
  (void)UnknownNickCollection().BulkWrite(upserts);
}

base::Status clearUnknownNicks() {
  auto cleared = UnknownNickCollection().DeleteMany(mongo::Doc());
  if (!cleared) return base::Fail(cleared.error());
  return base::Ok();
}

std::atomic<uint64_t> derivations_started{0};
std::atomic<uint64_t> refreshes_started{0};

}  // namespace

DerivationCounts CountDerivations() {
  return DerivationCounts{.derivations = derivations_started.load(), .refreshes = refreshes_started.load()};
}

// The derivation lock is held from reading the posts to storing the result, so a run that read
// older posts cannot overwrite the list of a later one.
base::Status Log::UpdateCharacters() {
  derivations_started.fetch_add(1);
  std::lock_guard derivation(internal::DerivationLock());
  auto posts = Posts();
  if (!posts) return base::Fail(posts.error());
  const std::vector<std::string> nicks = LogNicks(*posts);

  auto characters = character::ListNicks(nicks);
  if (!characters) return base::Fail(characters.error());
  std::vector<std::string> ids;
  ids.reserve(characters->size());
  for (const character::Character& c : *characters) ids.push_back(c.ID);

  mongo::Builder update;
  // The whole list is replaced, so characters no longer named drop out, and a log naming nobody
  // gets an empty one.
  update.Doc("$set", [&](mongo::Builder& set) { set.Strings("characterIds", ids); });
  auto stored = internal::LogCollection().UpdateOne(mongo::Filter("_id", ID), std::move(update).Build());
  if (!stored) return base::Fail(stored.error());
  // Tests matched, since storing an unchanged list still matches the log; 0 means the log is gone.
  if (stored->matched == 0) return base::Fail(mongo::kNotFound);

  // One character may hold several nicks, so each nick is checked by itself: for Ann, Bob and Cid,
  // with one character holding Ann and Bob, only Cid is unknown.
  std::vector<std::string> unknown;
  for (const std::string& nick : nicks) {
    const bool known = std::ranges::any_of(*characters, [&](const character::Character& c) { return c.HasNick(nick); });
    if (!known) unknown.push_back(nick);
  }
  // Counted only after the store succeeded, so a removed log adds no nicks.
  addUnknownNicks(unknown);

  CharacterIDs = std::move(ids);
  return base::Ok();
}

base::Status UpdateCharacters(const std::string& id) {
  auto log = FindID(id);
  if (!log) return base::Fail(log.error());
  return log->UpdateCharacters();
}

RefreshOutcome UpdateAllCharacters() {
  // Refreshes run one after the other: two at once would clear the unknown
  // nicks under each other's counting.
  refreshes_started.fetch_add(1);
  // RefreshAllLogs does not take the turn itself: RunScheduled calls it with the turn already
  // held, and waiting for it there would never end.
  return internal::InRefreshTurn(internal::RefreshAllLogs);
}

RefreshOutcome internal::RefreshAllLogs() {
  RefreshOutcome outcome;
  if (auto cleared = clearUnknownNicks(); !cleared) return {0, cleared};
  auto cursor = internal::iterLogs(mongo::Doc(), 0);
  if (!cursor) return {0, base::Fail(cursor.error())};
  for (;;) {
    auto next = cursor->Next();
    if (!next) return {outcome.logs, base::Fail(next.error())};
    if (!next->has_value()) return outcome;
    auto log = internal::DecodeLog(**next);
    if (!log) return {outcome.logs, base::Fail(log.error())};
    // The derivation lock is taken anew for each log, so background derivations can run between
    // two logs of the walk.
    if (auto derived = log->UpdateCharacters(); !derived) {
      // A log removed since the cursor read it needs no characters.
      if (derived.error().Is(mongo::kNotFound)) continue;
      return {outcome.logs, derived};
    }
    ++outcome.logs;
  }
}

void RefreshAllAtStartup() {
  const RefreshOutcome outcome = UpdateAllCharacters();
  // A failure does not skip the next line, which then gives the logs derived before it.
  if (!outcome.status) base::Log("Charcter updated stopped:", outcome.status.error().message());
  base::Log("Updated characters on", outcome.logs, "logs");
}

}  // namespace taldex::log
