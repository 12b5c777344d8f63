#include "base/fair_shared_mutex.h"

namespace base {

void FairSharedMutex::lock_shared() {
  std::unique_lock guard(mutex_);
  if (!writer_ && writers_waiting_ == 0) {
    ++readers_;
    return;
  }
  // A writer is inside or waiting: wait until a writer's unlock lets us in
  // (it counts us among the readers then).
  ++readers_waiting_;
  const uint64_t admission = admissions_;
  readers_turn_.wait(guard, [&] { return admissions_ != admission; });
}

void FairSharedMutex::unlock_shared() {
  std::lock_guard guard(mutex_);
  if (--readers_ == 0 && writers_waiting_ > 0) writers_turn_.notify_one();
}

void FairSharedMutex::lock() {
  std::unique_lock guard(mutex_);
  ++writers_waiting_;
  writers_turn_.wait(guard, [&] { return !writer_ && readers_ == 0; });
  --writers_waiting_;
  writer_ = true;
}

void FairSharedMutex::unlock() {
  std::lock_guard guard(mutex_);
  writer_ = false;
  if (readers_waiting_ > 0) {
    // The readers that waited go first; the next writer waits for them.
    readers_ += readers_waiting_;
    readers_waiting_ = 0;
    ++admissions_;
    readers_turn_.notify_all();
  } else if (writers_waiting_ > 0) {
    writers_turn_.notify_one();
  }
}

FairSharedMutex::State FairSharedMutex::state() const {
  std::lock_guard guard(mutex_);
  return State{readers_, writer_, readers_waiting_, writers_waiting_};
}

}  // namespace base
