// TvynRecordSlabs: see vynRecordSlabs.h for the contract.
#include "memtable/store/vynRecordSlabs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "memtable/vynMemTypes.h"

#if defined(__SANITIZE_ADDRESS__)
#define VYN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYN_ASAN 1
#endif
#endif
#ifdef VYN_ASAN
#include <sanitizer/asan_interface.h>
#define VYN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VYN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VYN_POISON(p, n) ((void)(p), (void)(n))
#define VYN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vyn {
namespace {

constexpr size_t kWord = 8;
constexpr size_t kMinSlab = 64 * 1024;
constexpr size_t kCellsPerSlab = 32;  // at least, for large records

// Cells of one size.
struct TPool {
  std::vector<uint8_t*> slabs;
  uint8_t* freeList = nullptr;  // next pointer in the first word of each free cell
  uint8_t* bump = nullptr;      // never-used cells of the newest slab
  uint8_t* bumpEnd = nullptr;
  size_t live = 0;
};

struct TSlabs {
  std::mutex mutex;
  std::unordered_map<size_t, TPool> pools;  // by cell size
  size_t held = 0;
};

TSlabs& Slabs() {
  static TSlabs* slabs = new TSlabs;  // outlives every static table
  return *slabs;
}

void ReleasePool(TSlabs& s, TPool& pool, size_t cell) {
  for (uint8_t* slab : pool.slabs) {
    const size_t bytes = std::max(kMinSlab / cell, kCellsPerSlab) * cell;
    VYN_UNPOISON(slab, bytes);
    std::free(slab);
    s.held -= bytes;
  }
  pool.slabs.clear();
  pool.freeList = pool.bump = pool.bumpEnd = nullptr;
}

}  // namespace

void* TvynRecordSlabs::Allocate(size_t bytes) {
  const size_t cell = (kWord + bytes + kWord - 1) / kWord * kWord;
  TSlabs& s = Slabs();
  uint8_t* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    TPool& pool = s.pools[cell];
    if (pool.freeList != nullptr) {
      p = pool.freeList;
      VYN_UNPOISON(p, cell);
      std::memcpy(&pool.freeList, p, sizeof pool.freeList);
    } else {
      if (pool.bump == pool.bumpEnd) {
        const size_t slabBytes = std::max(kMinSlab / cell, kCellsPerSlab) * cell;
        auto* slab = static_cast<uint8_t*>(std::malloc(slabBytes));
        if (slab == nullptr) throw EMemTableFatalError("Out of memory");
        VYN_POISON(slab, slabBytes);
        pool.slabs.push_back(slab);
        s.held += slabBytes;
        pool.bump = slab;
        pool.bumpEnd = slab + slabBytes;
      }
      p = pool.bump;
      pool.bump += cell;
      VYN_UNPOISON(p, cell);
    }
    ++pool.live;
  }
  std::memset(p, 0, cell);
  std::memcpy(p, &cell, sizeof cell);
  return p + kWord;
}

void TvynRecordSlabs::Free(void* q) {
  if (q == nullptr) return;
  uint8_t* p = static_cast<uint8_t*>(q) - kWord;
  size_t cell;
  std::memcpy(&cell, p, sizeof cell);
  std::memset(p, 0, cell);
  TSlabs& s = Slabs();
  std::lock_guard<std::mutex> lock(s.mutex);
  TPool& pool = s.pools[cell];
  std::memcpy(p, &pool.freeList, sizeof pool.freeList);
  pool.freeList = p;
  VYN_POISON(p, cell);
  if (--pool.live == 0) ReleasePool(s, pool, cell);
}

size_t TvynRecordSlabs::HeldBytes() {
  TSlabs& s = Slabs();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.held;
}

}  // namespace vyn
