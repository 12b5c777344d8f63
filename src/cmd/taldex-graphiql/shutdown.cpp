/*
 * Catches the stop signals and takes the process down in order. A detached thread receives them
 * with sigwait and passes the first one through StopState, guarded by its mutex, to the thread
 * blocked in WaitForStopSignal. That thread's caller then hands the number to ShutDown, which
 * drains the work and exits.
 */
#include "shutdown.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/log.h"
#include "base/task.h"
#include "model/change/change.h"
#include "store/store.h"

namespace taldex::server {
namespace {

struct StopState {
  std::mutex mutex;
  std::condition_variable arrived;
  bool serving = false;
  // 0 means that none has come yet; no signal has that number.
  int signal = 0;
};

StopState& State() {
  static StopState* state = new StopState();  // the waiting thread outlives everything
  return *state;
}

// Blocking and waiting share this set: a signal in only one of them would either end the process
// by its default action or stay pending unnoticed.
sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "signal " + std::to_string(signal);
  }
}

void WaitForSignals() {
  const sigset_t set = StopSet();
  for (;;) {
    int signal = 0;
    // On an error no signal was taken, so the loop waits again.
    if (sigwait(&set, &signal) != 0) continue;
    StopState& state = State();
    // Held until _Exit, so WaitForStopSignal cannot switch to serving between the test and the
    // exit.
    std::lock_guard lock(state.mutex);
    if (!state.serving) {
      // Nothing to answer yet; what start-up does is done again at the next start.
      base::Log("Stopped on", SignalName(signal), "during start-up");
      std::_Exit(0);
    }
    if (state.signal == 0) {
      state.signal = signal;
      state.arrived.notify_all();
    }
  }
}

}  // namespace

void InstallStopSignals() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WaitForSignals).detach();
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

int WaitForStopSignal() {
  StopState& state = State();
  std::unique_lock lock(state.mutex);
  state.serving = true;
  // The condition guards against spurious wake-ups. A signal taken just after serving is set
  // cannot be missed, since the mutex is released only once this thread waits.
  state.arrived.wait(lock, [&] { return state.signal != 0; });
  return state.signal;
}

std::string FormatStopLine(const StopSummary& summary) {
  return fmt::format(
      "Stopped on {}: {} requests answered, {} cut off, {} handlers left running; change records: {} finished, {} "
      "dropped; other background tasks: {} finished, {} dropped; {}",
      SignalName(summary.signal), summary.http.answered, summary.http.cut_off, summary.handlers_left,
      summary.change_records.finished, summary.change_records.dropped, summary.background.finished,
      summary.background.dropped,
      summary.store_error.empty() ? "store closed" : "store left open: " + summary.store_error);
}

namespace {

// Handlers cut off at the end of the window run on until they notice their
// cancelled context; returns how many still run at deadline.
size_t WaitForHandlers(const http::Server& server, std::chrono::steady_clock::time_point deadline) {
  // Polls every 10 ms, so it may overrun the deadline by about one sleep; with the deadline
  // already past it returns the count at once.
  while (server.admitted_requests() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return server.admitted_requests();
}

}  // namespace

void ShutDown(http::Server& server, int signal) {
  StopSummary summary;
  summary.signal = signal;
  summary.http = server.Shutdown(http::kShutdownTimeout);
  // One deadline for all the steps below, not a fresh allowance for each: if the handlers take 2
  // of the 5 seconds, the change records, the other tasks and the store share the remaining 3.
  const auto stop_by = std::chrono::steady_clock::now() + kBackgroundDrainTimeout;
  summary.handlers_left = WaitForHandlers(server, stop_by);
  summary.change_records = change::DrainSubmissions(stop_by);
  summary.background = base::DrainBackgroundCounted(stop_by);
  // A failed close only changes the log line; the exit status stays 0.
  if (auto closed = store::Close(stop_by); !closed) summary.store_error = closed.error().message();
  base::LogLine(FormatStopLine(summary));
  // Threads cut off may still run: leave without the static destructors they
  // might still use.
  std::_Exit(0);
}

}  // namespace taldex::server
