/*
 * Hands out reader/writer locks by key through a map of counted entries. Lock and LockShared first
 * call Enter, which finds or makes the entry and counts the caller, and then block on that entry's
 * own lock. The Guard they return undoes this in reverse when released: unlock, then Leave, which
 * erases the entry at zero users. mutex_ protects the map and the counts and is not held while a
 * caller waits for a key.
 */
#include "base/keyed_shared_mutex.h"

#include <utility>

namespace base {

KeyedSharedMutex::Guard::Guard(Guard&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), entry_(std::exchange(other.entry_, nullptr)), shared_(other.shared_) {}

KeyedSharedMutex::Guard& KeyedSharedMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    // The key held so far is given up before the other guard's is taken over.
    Release();
    owner_ = std::exchange(other.owner_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
    shared_ = other.shared_;
  }
  return *this;
}

KeyedSharedMutex::Guard::~Guard() { Release(); }

void KeyedSharedMutex::Guard::Release() {
  // Null after a move or an earlier release, so a key is given up once.
  if (entry_ == nullptr) return;
  if (shared_) {
    entry_->mutex.unlock_shared();
  } else {
    entry_->mutex.unlock();
  }
  // Comes after the unlock, since Leave may free the entry and its lock with it.
  owner_->Leave(entry_);
  entry_ = nullptr;
  owner_ = nullptr;
}

KeyedSharedMutex::Guard KeyedSharedMutex::Lock(std::string_view key) {
  Entry* entry = Enter(key);
  entry->mutex.lock();
  return Guard(this, entry, false);
}

KeyedSharedMutex::Guard KeyedSharedMutex::LockShared(std::string_view key) {
  Entry* entry = Enter(key);
  entry->mutex.lock_shared();
  return Guard(this, entry, true);
}

KeyedSharedMutex::Entry* KeyedSharedMutex::Enter(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(std::string(key));
  if (found == entries_.end()) {
    auto entry = std::make_unique<Entry>();
    entry->key = std::string(key);
    found = entries_.emplace(entry->key, std::move(entry)).first;
  }
  // Counted before its lock is taken, so the entry outlives every waiter.
  ++found->second->users;
  return found->second.get();
}

void KeyedSharedMutex::Leave(Entry* entry) {
  std::lock_guard lock(mutex_);
  if (--entry->users == 0) entries_.erase(entry->key);
}

size_t KeyedSharedMutex::KeysInUse() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

FairSharedMutex::State KeyedSharedMutex::StateOf(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(std::string(key));
  if (found == entries_.end()) return {};
  return found->second->mutex.state();
}

}  // namespace base
