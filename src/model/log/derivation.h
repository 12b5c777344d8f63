// Which characters took part in a log, derived from the nicks of its posts.
//
// A derivation reads the log's posts, collects the nicks of its "text" and
// "action" posts (cleaned of a possessive or trailing mark) and the "+"/"-"
// words of its "chars" posts, looks the characters up by those nicks and
// stores their IDs as the log's characterIds. Nicks no character holds are
// counted in "scrivo3.unknown_nicks" ({_id: nick, score: count}), which a full
// refresh clears first.
//
// Locks: one derivation runs at a time in the process (the derivation lock),
// and it takes the log's post lock (shared) only while holding it. Full
// refreshes run one at a time; a scheduled refresh that becomes due while
// another runs holds no thread: it is run once after the running one ends,
// however many came due meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/log/log.h"
#include "model/log/post.h"

namespace taldex::log {

// Since the process began (for monitoring): derivations of one log started,
// and full refreshes started.
struct DerivationCounts {
  uint64_t derivations = 0;
  uint64_t refreshes = 0;
};
DerivationCounts CountDerivations();

// Derives the characters of the log with that long or short identifier.
base::Status UpdateCharacters(const std::string& id);

struct RefreshOutcome {
  int64_t logs = 0;     // logs derived before the walk ended
  base::Status status;  // the first error, which ended the walk
};
// Clears the unknown nicks and derives every log, newest first; waits until
// no other full refresh runs.
RefreshOutcome UpdateAllCharacters();

// Background derivation after a post change. Requests for a log that is
// already waiting join the waiting run; a request during a run queues one more
// run, so the result always reflects the latest posts. Errors are dropped.
void UpdateCharactersInBackground(const Log& log);
void UpdateCharactersInBackground(const std::string& id);

// Asks for a full refresh in the background: the first request of a burst
// starts one refresh a minute later; requests until then join it. The minute
// passes on a timer, with no thread waiting.
void ScheduleCharacterUpdate();

// Start-up: runs the full refresh in the foreground and logs its outcome
// ("Charcter updated stopped: <error>" on failure, which is not fatal, then
// "Updated characters on N logs").
void RefreshAllAtStartup();

// The nick a post names: the nick with at most one ending cut, the first of
// "'s", "`s", "'", "`", "," and U+000F that it ends with.
std::string CleanNick(std::string_view nick);
// The nicks of a log: named by its text/action posts and "chars" words, less
// those struck by a "-" word anywhere in the log. Sorted, each once, never
// empty strings.
std::vector<std::string> LogNicks(const std::vector<Post>& posts);

// For tests: counts the scheduled refreshes that have finished (the wait of
// 60 seconds is a delayed task of base/task.h, which
// base::RunDelayedNowForTesting ends at once), and replaces the 60 seconds
// (0: the refresh starts at once; none restores them).
int64_t ScheduledRefreshesForTesting();
void SetScheduleDelayForTesting(std::optional<std::chrono::milliseconds> delay);
// For tests: waits until no background derivation is queued or running.
void WaitDerivationsIdleForTesting();

}  // namespace taldex::log
