// The re-entrant lock with its guard, and the shared random-number source
// (both are what several threads touching one record store rely on).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rtl/Lock.h"
#include "rtl/Random.h"

using namespace rtl;

namespace {

// Whether another thread could take the lock right now.
bool FreeForOtherThreads(TReentrantLock& lock) {
  bool taken = false;
  std::thread t([&] {
    taken = lock.TryAcquire();
    if (taken) lock.Release();
  });
  t.join();
  return taken;
}

}  // namespace

TEST(Lock, IsReentrantForItsHolder) {
  TReentrantLock lock;
  {
    TLockGuard outer(lock);
    TLockGuard inner(lock);  // would deadlock on a plain mutex
    lock.Acquire();
    EXPECT_FALSE(FreeForOtherThreads(lock));
    lock.Release();
    EXPECT_FALSE(FreeForOtherThreads(lock));  // still held twice
  }
  EXPECT_TRUE(FreeForOtherThreads(lock));
}

TEST(Lock, InactiveGuardDoesNothing) {
  TReentrantLock lock;
  {
    TLockGuard standalone(lock, false);
    EXPECT_FALSE(standalone.Active());
    EXPECT_TRUE(FreeForOtherThreads(lock));
    TLockGuard none(static_cast<TReentrantLock*>(nullptr));
    EXPECT_FALSE(none.Active());
  }
  EXPECT_TRUE(FreeForOtherThreads(lock));
}

TEST(Lock, GuardReleasesOnEveryWayOut) {
  TReentrantLock lock;
  auto failing = [&] {
    TLockGuard guard(lock);
    throw std::runtime_error("boom");
  };
  EXPECT_THROW(failing(), std::runtime_error);
  EXPECT_TRUE(FreeForOtherThreads(lock));

  auto early = [&](bool leave) {
    TLockGuard guard(lock);
    if (leave) return 1;
    return 2;
  };
  early(true);
  EXPECT_TRUE(FreeForOtherThreads(lock));
}

TEST(Lock, MovedGuardReleasesExactlyOnce) {
  TReentrantLock lock;
  {
    TLockGuard moved(lock);
    {
      TLockGuard holder(std::move(moved));
      EXPECT_FALSE(moved.Active());
      EXPECT_TRUE(holder.Active());
    }
    EXPECT_TRUE(FreeForOtherThreads(lock));  // released by the new holder
  }  // the moved-from guard releases nothing (a second release would be an error)
  EXPECT_TRUE(FreeForOtherThreads(lock));

  TLockGuard early(lock);
  early.Release();
  EXPECT_TRUE(FreeForOtherThreads(lock));
}

TEST(Lock, SerializesThreads) {
  TReentrantLock lock;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        TLockGuard guard(lock);
        TLockGuard nested(lock);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

// Depth counting: the lock stays held through every nested release and is
// free only after the outermost one, however the levels were taken.
TEST(Lock, ReentryCountsEveryLevel) {
  TReentrantLock lock;
  EXPECT_FALSE(lock.HeldByCaller());
  for (int depth : {1, 2, 5, 64}) {
    for (int i = 0; i < depth; ++i) {
      if (i % 2 == 0)
        lock.Acquire();
      else
        ASSERT_TRUE(lock.TryAcquire()) << "the holder always gets another level";
      EXPECT_TRUE(lock.HeldByCaller());
    }
    for (int i = depth; i > 1; --i) {
      lock.Release();
      EXPECT_TRUE(lock.HeldByCaller()) << depth << " levels, " << i - 1 << " left";
      EXPECT_FALSE(FreeForOtherThreads(lock)) << depth << " levels, " << i - 1 << " left";
    }
    lock.Release();
    EXPECT_FALSE(lock.HeldByCaller()) << depth;
    EXPECT_TRUE(FreeForOtherThreads(lock)) << depth;
  }
}

// TryAcquire from a thread that does not hold the lock: refused while another
// thread holds it at any depth, granted once it is free, and then the new
// holder re-enters like any other.
TEST(Lock, TryAcquireFromAnotherThread) {
  TReentrantLock lock;
  lock.Acquire();
  lock.Acquire();
  std::thread refused([&] {
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_FALSE(lock.HeldByCaller());
  });
  refused.join();
  lock.Release();
  std::thread stillRefused([&] { EXPECT_FALSE(lock.TryAcquire()); });
  stillRefused.join();
  lock.Release();

  std::thread granted([&] {
    ASSERT_TRUE(lock.TryAcquire());
    EXPECT_TRUE(lock.HeldByCaller());
    EXPECT_TRUE(lock.TryAcquire());  // re-entry
    lock.Acquire();                  // and again, without blocking on itself
    lock.Release();
    lock.Release();
    EXPECT_TRUE(lock.HeldByCaller());
    lock.Release();
    EXPECT_FALSE(lock.HeldByCaller());
  });
  granted.join();
  EXPECT_FALSE(lock.HeldByCaller());  // the other thread's holding never made this one an owner
  EXPECT_TRUE(lock.TryAcquire());
  lock.Release();
}

// A second thread that asks for the lock while the first holds it several
// levels deep waits until the first has released every level, and then sees
// everything the first wrote under the lock. (The sleep only makes it likely
// that the second thread is already waiting; no outcome depends on it.)
TEST(Lock, WaiterIsAdmittedOnlyAfterTheLastRelease) {
  for (int depth : {2, 3, 7}) {
    TReentrantLock lock;
    std::atomic<bool> asking{false};
    std::atomic<bool> inside{false};
    int shared = 0;  // written by the first holder, read by the second: the lock orders them
    int seen = -1;
    lock.Acquire();
    for (int i = 1; i < depth; ++i) lock.Acquire();
    std::thread waiter([&] {
      asking = true;
      TLockGuard guard(lock);
      inside = true;
      seen = shared;
    });
    while (!asking) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = depth; i > 1; --i) {
      ++shared;
      EXPECT_FALSE(inside) << depth << " levels, " << i << " held";
      lock.Release();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_FALSE(inside) << depth << " levels, " << i - 1 << " held";
    }
    shared += 100;
    lock.Release();
    waiter.join();
    EXPECT_TRUE(inside);
    EXPECT_EQ(seen, depth - 1 + 100);
    EXPECT_TRUE(FreeForOtherThreads(lock));
  }
}

// Many threads entering at different depths, with TryAcquire mixed in: never
// two inside at once, and every level taken is given back.
TEST(Lock, NestedHoldersNeverOverlap) {
  TReentrantLock lock;
  std::atomic<int> occupants{0};
  std::atomic<int> overlaps{0};
  long counter = 0;  // only the lock protects it
  std::atomic<long> entries{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        const bool tried = (i + t) % 3 == 0;
        if (tried) {
          if (!lock.TryAcquire()) continue;
        } else {
          lock.Acquire();
        }
        if (occupants.fetch_add(1) != 0) ++overlaps;
        const int depth = 1 + (i + t) % 4;
        for (int d = 0; d < depth; ++d) lock.Acquire();
        ++counter;
        ++entries;
        for (int d = 0; d < depth; ++d) lock.Release();
        occupants.fetch_sub(1);
        lock.Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, entries.load());
  EXPECT_GE(entries.load(), 4 * 5000 * 2 / 3);  // every blocking Acquire got in
  EXPECT_TRUE(FreeForOtherThreads(lock));
}

TEST(Random, StaysInRange) {
  struct TCase {
    int32_t range;
    int32_t maxSeen;  // the largest value expected after many draws
  };
  for (const TCase c : {TCase{1, 0}, TCase{2, 1}, TCase{7, 6}, TCase{0x40000000, -1}}) {
    int32_t maxSeen = 0;
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
      const int32_t v = Random(c.range);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, c.range);
      maxSeen = std::max(maxSeen, v);
      seen.insert(v);
    }
    if (c.maxSeen >= 0) {
      EXPECT_EQ(maxSeen, c.maxSeen) << c.range;
      EXPECT_EQ(static_cast<int32_t>(seen.size()), c.range) << c.range;  // every value comes up
    } else {
      EXPECT_GT(seen.size(), 1990u);  // a wide range hardly repeats
    }
  }
  for (int32_t range : {0, -1, INT32_MIN}) EXPECT_EQ(Random(range), 0) << range;
}

TEST(Random, SeedMakesTheSequenceRepeatable) {
  auto draw = [] {
    std::vector<int64_t> v;
    for (int i = 0; i < 50; ++i) {
      v.push_back(Random(1000));
      v.push_back(RandomInt32());
    }
    return v;
  };
  RandSeed(12345);
  const auto a = draw();
  RandSeed(12345);
  EXPECT_EQ(draw(), a);
  RandSeed(54321);
  EXPECT_NE(draw(), a);
  Randomize();
  EXPECT_NE(draw(), a);

  for (int i = 0; i < 1000; ++i) {
    const double f = RandomFloat();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
}

TEST(Random, RandomInt32CoversBothSigns) {
  bool negative = false, positive = false;
  for (int i = 0; i < 200 && !(negative && positive); ++i) {
    const int32_t v = RandomInt32();
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);
}

TEST(Random, SafeFromManyThreads) {
  std::atomic<int> outOfRange{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        const int32_t v = Random(100);
        if (v < 0 || v >= 100) ++outOfRange;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(outOfRange.load(), 0);
}
