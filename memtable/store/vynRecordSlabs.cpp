// TvynRecordSlabs: see vynRecordSlabs.h for the contract.
#include "memtable/store/vynRecordSlabs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "memtable/store/vynPoison.h"
#include "memtable/store/vynSlabMemory.h"
#include "memtable/vynMemTypes.h"

namespace vyn {
namespace {

// Hands out zero-filled record cells from per-size slabs, kept in one process-wide table under one
// mutex. Allocate rounds the size up to a multiple of 8 and pops that size's free list, or else
// bumps through the newest slab, taking a fresh slab when it is used up. Free finds the cell size
// from the slab-start map, zero-fills the cell and pushes it. When a size's live count reaches
// zero, all its slabs go back.
constexpr size_t kAlign = 8;
constexpr size_t kMinSlab = 64 * 1024;
constexpr size_t kCellsPerSlab = 32;  // at least, for large records

// Each slab holds at least 32 cells and fills about 64 KB. A 24-byte cell gives 65536/24 = 2730
// cells, so 65520 bytes. A 4096-byte cell gives max(16, 32) = 32 cells, so 131072 bytes.
size_t SlabBytes(size_t cell) { return std::max(kMinSlab / cell, kCellsPerSlab) * cell; }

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
  std::map<const uint8_t*, size_t> cellOf;  // slab start -> its cell size
  size_t held = 0;
};

TSlabs& Slabs() {
  static TSlabs* slabs = new TSlabs;  // outlives every static table
  return *slabs;
}

// The cell size of the slab holding p. REQUIRES: p lies in a live slab.
size_t CellSizeOf(TSlabs& s, const uint8_t* p) {
  // upper_bound finds the first slab starting after p, so the entry before it is the slab that
  // contains p.
  auto it = s.cellOf.upper_bound(p);
  return std::prev(it)->second;
}

void ReleasePool(TSlabs& s, TPool& pool, size_t cell) {
  const size_t bytes = SlabBytes(cell);
  for (uint8_t* slab : pool.slabs) {
    VYN_UNPOISON(slab, bytes);
    s.cellOf.erase(slab);
    FreeSlabMemory(slab, bytes);
    s.held -= bytes;
  }
  pool.slabs.clear();
  pool.freeList = pool.bump = pool.bumpEnd = nullptr;
}

}  // namespace

void* TvynRecordSlabs::Allocate(size_t bytes) {
  // A request of 0 bytes gets an 8-byte cell, and 13 bytes gets 16.
  const size_t cell = std::max((bytes + kAlign - 1) / kAlign * kAlign, kAlign);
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
        const size_t slabBytes = SlabBytes(cell);
        auto* slab =
            static_cast<uint8_t*>(AllocateSlabMemory(slabBytes, pool.slabs.size() * slabBytes));
        if (slab == nullptr) throw EMemTableFatalError("Out of memory");
        try {
          s.cellOf.emplace(slab, cell);
          pool.slabs.push_back(slab);
        } catch (...) {
          s.cellOf.erase(slab);
          FreeSlabMemory(slab, slabBytes);
          throw EMemTableFatalError("Out of memory");
        }
        VYN_POISON(slab, slabBytes);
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
  // Zero-filling runs outside the lock because the cell is already the caller's.
  std::memset(p, 0, cell);
  return p;
}

void TvynRecordSlabs::Free(void* q) {
  if (q == nullptr) return;
  auto* p = static_cast<uint8_t*>(q);
  TSlabs& s = Slabs();
  std::lock_guard<std::mutex> lock(s.mutex);
  const size_t cell = CellSizeOf(s, p);
  std::memset(p, 0, cell);
  TPool& pool = s.pools[cell];
  std::memcpy(p, &pool.freeList, sizeof pool.freeList);
  pool.freeList = p;
  VYN_POISON(p, cell);
  // With no live cell left, every cell of this size sits on the free list. ReleasePool returns the
  // slabs and clears the list together.
  if (--pool.live == 0) ReleasePool(s, pool, cell);
}

size_t TvynRecordSlabs::HeldBytes() {
  TSlabs& s = Slabs();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.held;
}

}  // namespace vyn
