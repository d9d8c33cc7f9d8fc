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
//
// How re-entry works, and why it is safe. The lock is a plain mutex plus two
// fields: FOwner, the id of the thread that holds the mutex (or no thread),
// and FDepth, how often the holder has acquired it. Only the outermost
// Acquire and the last Release touch the mutex; a nested Acquire or Release
// only counts, with no atomic read-modify-write and no fence. (A record store
// is entered some thirty times per appended record, nearly all of them
// nested, so this is where the lock's cost lies.)
//  - FOwner is written only by the thread whose id goes in or comes out, and
//    only while that thread holds the mutex: its own id right after locking,
//    no thread right before unlocking.
//  - Acquire first compares FOwner with the caller's id. Other threads read
//    FOwner while the holder writes it, so it is atomic; relaxed order is
//    enough, because the answer that matters is only ever about the caller
//    itself. A thread T sees its own id in FOwner exactly when T holds the
//    mutex: only T ever stores T's id, and a thread's load never returns a
//    value older (in FOwner's modification order) than that thread's own
//    last store to it (coherence). So after T stored its id, T reads its id
//    back until T itself clears it; after T cleared it, T can only read no
//    thread or another thread's id, never its own. Any other value, stale or
//    not, just sends T to the mutex, which orders everything else.
//  - FDepth is read and written only by the thread that holds the mutex, so
//    it needs no atomic: the mutex's unlock / lock pair orders one holder's
//    last write before the next holder's first read.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

namespace rtl {

class TReentrantLock {
 public:
  TReentrantLock() = default;
  TReentrantLock(const TReentrantLock&) = delete;
  TReentrantLock& operator=(const TReentrantLock&) = delete;

  void Acquire() {
    const std::thread::id self = std::this_thread::get_id();
    if (FOwner.load(std::memory_order_relaxed) == self) {
      ++FDepth;
      return;
    }
    FMutex.lock();
    Own(self);
  }

  // REQUIRES: the calling thread holds the lock.
  void Release() {
    assert(HeldByCaller());
    if (--FDepth > 0) return;
    FOwner.store(std::thread::id(), std::memory_order_relaxed);
    FMutex.unlock();
  }

  // Takes the lock when that is possible without waiting: always for its
  // holder (one more level), otherwise only when no thread holds it.
  bool TryAcquire() {
    const std::thread::id self = std::this_thread::get_id();
    if (FOwner.load(std::memory_order_relaxed) == self) {
      ++FDepth;
      return true;
    }
    if (!FMutex.try_lock()) return false;
    Own(self);
    return true;
  }

  // True when the calling thread holds the lock (see above: exact for the
  // caller, whatever other threads do meanwhile).
  bool HeldByCaller() const {
    return FOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  // Called with the mutex just locked by `self`.
  void Own(std::thread::id self) {
    FOwner.store(self, std::memory_order_relaxed);
    FDepth = 1;
  }

  std::mutex FMutex;
  std::atomic<std::thread::id> FOwner{};
  int FDepth = 0;  // the holder's count of acquisitions; 0 while free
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
