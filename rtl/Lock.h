// TReentrantLock and TLockGuard: the lock that serializes access to shared
// state (a record store shared by several tables) and its scope guard.
//
// TReentrantLock is re-entrant for the thread that holds it: the holder may
// acquire it again, and must release it as often as it acquired it.
//
// TLockGuard takes the lock in its constructor and releases it on every way
// out of its scope, exceptions included. A guard constructed inactive (the
// lock's owner is standalone, i.e. never shared) or over no lock does nothing
// at all. Guards move (the moved-from guard releases nothing) and do not copy.
//
// Acquire / Release are for holding the lock across several calls (a table's
// Lock / Unlock); every Acquire needs one Release on the same thread.
#pragma once

#include <mutex>

namespace rtl {

class TReentrantLock {
 public:
  TReentrantLock() = default;
  TReentrantLock(const TReentrantLock&) = delete;
  TReentrantLock& operator=(const TReentrantLock&) = delete;

  void Acquire() { FMutex.lock(); }
  // REQUIRES: the calling thread holds the lock.
  void Release() { FMutex.unlock(); }
  // Takes the lock when that is possible without waiting.
  bool TryAcquire() { return FMutex.try_lock(); }

 private:
  std::recursive_mutex FMutex;
};

class TLockGuard {
 public:
  // Takes `lock` when `active`; otherwise does nothing.
  explicit TLockGuard(TReentrantLock& lock, bool active = true)
      : FLock(active ? &lock : nullptr) {
    if (FLock) FLock->Acquire();
  }
  // Null: an inactive guard.
  explicit TLockGuard(TReentrantLock* lock, bool active = true)
      : FLock(active ? lock : nullptr) {
    if (FLock) FLock->Acquire();
  }
  ~TLockGuard() {
    if (FLock) FLock->Release();
  }

  TLockGuard(TLockGuard&& other) noexcept : FLock(other.FLock) { other.FLock = nullptr; }
  TLockGuard& operator=(TLockGuard&& other) noexcept {
    if (this != &other) {
      if (FLock) FLock->Release();
      FLock = other.FLock;
      other.FLock = nullptr;
    }
    return *this;
  }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

  // True while the guard holds a lock.
  bool Active() const { return FLock != nullptr; }
  // Releases early; the destructor then does nothing.
  void Release() {
    if (FLock) FLock->Release();
    FLock = nullptr;
  }

 private:
  TReentrantLock* FLock;
};

}  // namespace rtl
