// Derivations that requests leave to the background: per-log runs after post
// changes, and the full refresh a minute after the characters' nicks change.
//
// Both coalesce, so bursts cannot pile up work: a log waits in the queue at
// most once (later requests join the waiting run), one task drains the queue,
// at most one scheduled refresh waits at a time, on a timer, and at most one
// refresh runs, with at most one more asked for after it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/task.h"
#include "model/log/derivation.h"
#include "model/log/stored.h"

namespace taldex::log {
namespace {

// Logs waiting for a derivation, in the order first asked for. A log is keyed
// by the identifier its posts carry; a waiting entry keeps the record when a
// request had one, which saves looking it up again.
class DerivationQueue {
 public:
  void Request(const std::string& key, std::optional<Log> record) {
    std::lock_guard lock(mutex_);
    auto [entry, added] = waiting_.try_emplace(key, std::nullopt);
    if (record && !entry->second) entry->second = std::move(record);
    if (added) order_.push_back(key);
    if (!draining_) {
      draining_ = true;
      base::RunInBackground([this] { Drain(); });
    }
  }

  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !draining_; });
  }

 private:
  void Drain() {
    for (;;) {
      std::string key;
      std::optional<Log> record;
      {
        std::lock_guard lock(mutex_);
        if (order_.empty()) {
          draining_ = false;
          idle_.notify_all();
          return;
        }
        key = std::move(order_.front());
        order_.pop_front();
        auto entry = waiting_.find(key);
        record = std::move(entry->second);
        // From here a new request for this log queues another run, which
        // will see whatever changed after this run read the posts.
        waiting_.erase(entry);
      }
      // Background runs report nowhere.
      if (record) {
        (void)record->UpdateCharacters();
      } else {
        (void)UpdateCharacters(key);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::string> order_;
  std::unordered_map<std::string, std::optional<Log>> waiting_;
  bool draining_ = false;
};

DerivationQueue& Queue() {
  static DerivationQueue* queue = new DerivationQueue();  // outlives background tasks at exit
  return *queue;
}

// The refresh scheduler: the pending flag and its mutex, and the turn of the
// full refreshes. The delay is a timer's, not a sleeping thread's, and a
// refresh that comes due while another runs only marks "once more": nothing
// of the pool waits for the minute or for the refresh running.
constexpr std::chrono::seconds kRefreshDelay{60};

struct Scheduler {
  std::mutex mutex;
  std::condition_variable turn;  // a refresh ended and none follows it
  bool pending = false;          // a timer is armed
  bool running = false;          // a refresh runs, foreground or scheduled
  bool again = false;            // run once more after the one running
  int64_t finished = 0;
  std::chrono::milliseconds delay = kRefreshDelay;
};

Scheduler& TheScheduler() {
  static Scheduler* scheduler = new Scheduler();
  return *scheduler;
}

void RunScheduled();

// The refresh running has ended: the run asked for meanwhile starts now, in
// the background, and keeps the turn; else the turn is free.
void EndRefresh() {
  Scheduler& s = TheScheduler();
  {
    std::lock_guard lock(s.mutex);
    if (!s.again) {
      s.running = false;
      s.turn.notify_all();
      return;
    }
    s.again = false;
  }
  base::RunInBackground(RunScheduled);
}

// Runs with the turn taken.
void RunScheduled() {
  (void)internal::RefreshAllLogs();
  {
    Scheduler& s = TheScheduler();
    std::lock_guard lock(s.mutex);
    ++s.finished;
  }
  EndRefresh();
}

void ScheduledRefresh() {
  Scheduler& s = TheScheduler();
  {
    std::lock_guard lock(s.mutex);
    s.pending = false;
    if (s.running) {
      s.again = true;  // however many come due during the run: one more
      return;
    }
    s.running = true;
  }
  RunScheduled();
}

}  // namespace

void UpdateCharactersInBackground(const Log& log) {
  Queue().Request(log.ShortID.empty() ? log.ID : log.ShortID, log);
}

void UpdateCharactersInBackground(const std::string& id) { Queue().Request(id, std::nullopt); }

void ScheduleCharacterUpdate() {
  Scheduler& s = TheScheduler();
  std::lock_guard lock(s.mutex);
  if (s.pending) return;
  s.pending = true;
  base::RunInBackgroundAfter(s.delay, ScheduledRefresh);
}

RefreshOutcome internal::InRefreshTurn(const std::function<RefreshOutcome()>& refresh) {
  Scheduler& s = TheScheduler();
  {
    std::unique_lock lock(s.mutex);
    s.turn.wait(lock, [&] { return !s.running; });
    s.running = true;
  }
  RefreshOutcome outcome = refresh();
  EndRefresh();
  return outcome;
}

void SetScheduleDelayForTesting(std::optional<std::chrono::milliseconds> delay) {
  Scheduler& s = TheScheduler();
  std::lock_guard lock(s.mutex);
  s.delay = delay.value_or(kRefreshDelay);
}

int64_t ScheduledRefreshesForTesting() {
  Scheduler& s = TheScheduler();
  std::lock_guard lock(s.mutex);
  return s.finished;
}

void WaitDerivationsIdleForTesting() { Queue().WaitIdle(); }

}  // namespace taldex::log
