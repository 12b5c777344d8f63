/*
 * Counts the commands the driver starts and passes its command events to three replaceable,
 * process-wide callbacks. The driver calls the static handlers once InstallMonitoring has put them
 * on a pool or a client; the handlers look up the current callback at each event, so one set later
 * also takes effect on pools already being monitored. One mutex guards the three pointers, while
 * the counter is atomic.
 */
#include "mongo/monitor.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "mongo/internal.h"

namespace mongo {

namespace {

std::atomic<uint64_t> commands_sent{0};
std::mutex hook_mutex;
std::shared_ptr<const CommandHook> hook;
std::shared_ptr<const CommandWatcher> watcher;
std::shared_ptr<const CommandTimer> timer;

// Returns a shared copy so the caller runs the hook after the mutex is released: a slow hook does
// not block other threads, and one replaced meanwhile lives until its call ends.
std::shared_ptr<const CommandHook> CurrentHook() {
  std::lock_guard lock(hook_mutex);
  return hook;
}

std::shared_ptr<const CommandWatcher> CurrentWatcher() {
  std::lock_guard lock(hook_mutex);
  return watcher;
}

void OnCommandStarted(const mongoc_apm_command_started_t* event) {
  // Counted before the outcome is known, so commands that later fail are included. Relaxed order
  // is enough because no other data is published through the counter.
  commands_sent.fetch_add(1, std::memory_order_relaxed);
  const char* name = mongoc_apm_command_started_get_command_name(event);
  const char* database = mongoc_apm_command_started_get_database_name(event);
  if (auto current = CurrentHook()) (*current)(name, database);
  if (auto current = CurrentWatcher()) {
    // The view borrows the event's bytes, so a watcher that keeps the command beyond its call must
    // copy it.
    const bson_t* command = mongoc_apm_command_started_get_command(event);
    (*current)(StartedCommand{name, database, DocView(bson_get_data(command), command->len)});
  }
}

std::shared_ptr<const CommandTimer> CurrentTimer() {
  std::lock_guard lock(hook_mutex);
  return timer;
}

void OnCommandSucceeded(const mongoc_apm_command_succeeded_t* event) {
  if (auto current = CurrentTimer()) {
    (*current)(FinishedCommand{mongoc_apm_command_succeeded_get_command_name(event),
                               std::chrono::microseconds(mongoc_apm_command_succeeded_get_duration(event)), true});
  }
}

void OnCommandFailed(const mongoc_apm_command_failed_t* event) {
  if (auto current = CurrentTimer()) {
    (*current)(FinishedCommand{mongoc_apm_command_failed_get_command_name(event),
                               std::chrono::microseconds(mongoc_apm_command_failed_get_duration(event)), false});
  }
}

mongoc_apm_callbacks_t* NewCallbacks() {
  mongoc_apm_callbacks_t* callbacks = mongoc_apm_callbacks_new();
  mongoc_apm_set_command_started_cb(callbacks, OnCommandStarted);
  mongoc_apm_set_command_succeeded_cb(callbacks, OnCommandSucceeded);
  mongoc_apm_set_command_failed_cb(callbacks, OnCommandFailed);
  return callbacks;
}

}  // namespace

uint64_t CommandsSent() { return commands_sent.load(std::memory_order_relaxed); }

void SetCommandHook(CommandHook new_hook) {
  // An empty function is stored as null, which turns the hook off. A call already under way on
  // another thread may still be running the old hook after this returns.
  auto next = new_hook ? std::make_shared<const CommandHook>(std::move(new_hook)) : nullptr;
  std::lock_guard lock(hook_mutex);
  hook = std::move(next);
}

void SetCommandWatcher(CommandWatcher new_watcher) {
  auto next = new_watcher ? std::make_shared<const CommandWatcher>(std::move(new_watcher)) : nullptr;
  std::lock_guard lock(hook_mutex);
  watcher = std::move(next);
}

void SetCommandTimer(CommandTimer new_timer) {
  auto next = new_timer ? std::make_shared<const CommandTimer>(std::move(new_timer)) : nullptr;
  std::lock_guard lock(hook_mutex);
  timer = std::move(next);
}

namespace detail {

void InstallMonitoring(mongoc_client_pool_t* pool) {
  mongoc_apm_callbacks_t* callbacks = NewCallbacks();
  mongoc_client_pool_set_apm_callbacks(pool, callbacks, nullptr);
  // The driver has copied the callbacks by now, so the set can be freed here.
  mongoc_apm_callbacks_destroy(callbacks);
}

void InstallMonitoring(mongoc_client_t* client) {
  mongoc_apm_callbacks_t* callbacks = NewCallbacks();
  mongoc_client_set_apm_callbacks(client, callbacks, nullptr);
  mongoc_apm_callbacks_destroy(callbacks);
}

}  // namespace detail

}  // namespace mongo
