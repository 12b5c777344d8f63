// Reader/writer locks by key, made when first taken and freed when unused.
//
//   base::KeyedSharedMutex locks;
//   { auto reading = locks.LockShared("L7"); ... }   // many at once per key
//   { auto writing = locks.Lock("L7"); ... }         // alone on "L7"; "L8" is free
//
// Each key has a FairSharedMutex of its own (fair-shared-mutex rules: a
// waiting writer lets the readers inside finish, then goes next), so holders
// of one key never wait for another's. An entry lives while anyone holds or
// waits for its key and is freed by the last to leave, so the map holds only
// the keys in use, however many keys come and go.
//
// Thread-safe. Not recursive: a thread must not take a key it holds.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/fair_shared_mutex.h"

namespace base {

class KeyedSharedMutex {
  struct Entry;

 public:
  // Holds one key, shared or alone, until destroyed. Movable.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

   private:
    friend class KeyedSharedMutex;
    Guard(KeyedSharedMutex* owner, Entry* entry, bool shared) : owner_(owner), entry_(entry), shared_(shared) {}
    void Release();

    KeyedSharedMutex* owner_ = nullptr;
    Entry* entry_ = nullptr;
    bool shared_ = false;
  };

  KeyedSharedMutex() = default;
  KeyedSharedMutex(const KeyedSharedMutex&) = delete;
  KeyedSharedMutex& operator=(const KeyedSharedMutex&) = delete;

  [[nodiscard]] Guard Lock(std::string_view key);
  [[nodiscard]] Guard LockShared(std::string_view key);

  // Keys held or waited for now, for tests.
  size_t KeysInUse() const;
  // The lock state of one key (all zero when unused), for tests that need to
  // know a thread waits before they go on.
  FairSharedMutex::State StateOf(std::string_view key) const;

 private:
  struct Entry {
    std::string key;
    FairSharedMutex mutex;
    size_t users = 0;  // holders and waiters; guarded by mutex_ of the map
  };
  Entry* Enter(std::string_view key);
  void Leave(Entry* entry);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace base
