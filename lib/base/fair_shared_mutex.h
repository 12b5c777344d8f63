// A reader/writer lock under which neither side waits without bound.
//
//   base::FairSharedMutex lock;
//   { std::shared_lock reading(lock); ... }   // many at once
//   { std::unique_lock writing(lock); ... }   // alone
//
// The platform's std::shared_mutex prefers readers: while readers keep
// overlapping, a writer never gets its turn. Here a waiting writer closes the
// door: readers already inside finish, readers arriving later wait, and the
// writer goes next. When it unlocks, every reader that waited meanwhile is let
// in before the next writer, so steady writing cannot starve readers either.
// Writers among themselves are served in no particular order.
//
// Not recursive: a thread that holds the lock in either mode must not take it
// again (a shared re-lock would wait behind a waiting writer for ever).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace base {

class FairSharedMutex {
 public:
  FairSharedMutex() = default;
  FairSharedMutex(const FairSharedMutex&) = delete;
  FairSharedMutex& operator=(const FairSharedMutex&) = delete;

  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

  // What the lock holds and who waits, for tests that need to know a thread
  // is blocked before they go on.
  struct State {
    size_t readers = 0;          // inside, or let in and about to run
    bool writer = false;         // a writer is inside
    size_t readers_waiting = 0;
    size_t writers_waiting = 0;
  };
  State state() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable readers_turn_;
  std::condition_variable writers_turn_;
  size_t readers_ = 0;
  bool writer_ = false;
  size_t readers_waiting_ = 0;
  size_t writers_waiting_ = 0;
  // Counts the unlocks of writers that let waiting readers in; a waiting
  // reader is in once it changes.
  uint64_t admissions_ = 0;
};

}  // namespace base
