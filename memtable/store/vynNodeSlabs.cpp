// TvynNodeSlabs: see vynNodeSlabs.h for the contract.
//
// A slab: a header in its first 64 bytes, then perSlab cells. A slab is on its
// class's `open` list while it has a free or never-used cell, on `full`
// otherwise; both lists are doubly linked so that a slab leaves either in O(1).
#include "memtable/store/vynNodeSlabs.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "memtable/store/vynPoison.h"
#include "memtable/store/vynSlabMemory.h"

namespace vyn {

struct TvynNodeSlabs::TSlab {
  TSlab* prev;
  TSlab* next;
  uint8_t* free;    // free cells, next pointer in each one's first word
  uint32_t live;    // cells handed out
  uint32_t bumped;  // cells ever handed out (those behind are untouched)
};

namespace {
constexpr size_t kHeader = 64;
static_assert(sizeof(void*) * 3 + 8 <= kHeader, "the slab header fits its line");
}  // namespace

TvynNodeSlabs::TvynNodeSlabs(std::vector<size_t> cellBytes) {
  for (size_t bytes : cellBytes) {
    TClass c;
    c.cell = (bytes + 63) / 64 * 64;
    c.heapCell = bytes;  // malloc rounds it as it would for the node itself
    c.perSlab = static_cast<uint32_t>((kSlabBytes - kHeader) / c.cell);
    FClasses.push_back(c);
  }
}

TvynNodeSlabs::~TvynNodeSlabs() {
  for (TClass& c : FClasses) {
    while (c.open != nullptr) ReleaseSlab(c, c.open);
    while (c.full != nullptr) ReleaseSlab(c, c.full);
  }
}

void TvynNodeSlabs::Unlink(TSlab*& head, TSlab* slab) {
  if (slab->prev != nullptr) slab->prev->next = slab->next;
  else head = slab->next;
  if (slab->next != nullptr) slab->next->prev = slab->prev;
  slab->prev = slab->next = nullptr;
}

void TvynNodeSlabs::Push(TSlab*& head, TSlab* slab) {
  slab->prev = nullptr;
  slab->next = head;
  if (head != nullptr) head->prev = slab;
  head = slab;
}

void TvynNodeSlabs::ReleaseSlab(TClass& c, TSlab* slab) {
  Unlink(slab->live == c.perSlab ? c.full : c.open, slab);
  VYN_UNPOISON(slab, kSlabBytes);
  FreeSlabMemory(slab, kSlabBytes);
  --FSlabs;
}

void* TvynNodeSlabs::Allocate(int cls, bool& pooled) {
  TClass& c = FClasses[static_cast<size_t>(cls)];
  if (HeldBytes() < kSlabMemoryLargeBytes || c.perSlab == 0) {
    void* p = std::malloc(c.heapCell);
    if (p == nullptr) throw std::bad_alloc();
    FHeapBytes += c.heapCell;
    pooled = false;
    return p;
  }
  if (c.open == nullptr) {
    void* memory = AllocateSlabMemory(kSlabBytes, HeldBytes());
    if (memory == nullptr) throw std::bad_alloc();
    if (reinterpret_cast<uintptr_t>(memory) % kSlabBytes != 0) {
      // Not a chunk slot: Free could not find its slab from a cell's address.
      FreeSlabMemory(memory, kSlabBytes);
      void* p = std::malloc(c.heapCell);
      if (p == nullptr) throw std::bad_alloc();
      FHeapBytes += c.heapCell;
      pooled = false;
      return p;
    }
    VYN_POISON(memory, kSlabBytes);
    VYN_UNPOISON(memory, kHeader);
    auto* slab = static_cast<TSlab*>(memory);
    slab->free = nullptr;
    slab->live = 0;
    slab->bumped = 0;
    Push(c.open, slab);
    ++FSlabs;
  }
  TSlab* slab = c.open;
  uint8_t* p;
  if (slab->free != nullptr) {
    p = slab->free;
    VYN_UNPOISON(p, c.cell);
    std::memcpy(&slab->free, p, sizeof slab->free);
  } else {
    p = reinterpret_cast<uint8_t*>(slab) + kHeader + size_t{slab->bumped} * c.cell;
    ++slab->bumped;
    VYN_UNPOISON(p, c.cell);
  }
  if (++slab->live == c.perSlab) {
    Unlink(c.open, slab);
    Push(c.full, slab);
  }
  pooled = true;
  return p;
}

void TvynNodeSlabs::Free(void* q, int cls, bool pooled) {
  if (q == nullptr) return;
  TClass& c = FClasses[static_cast<size_t>(cls)];
  if (!pooled) {
    std::free(q);
    FHeapBytes -= c.heapCell;
    return;
  }
  auto* p = static_cast<uint8_t*>(q);
  auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kSlabBytes - 1});
  if (slab->live == c.perSlab) {
    Unlink(c.full, slab);
    Push(c.open, slab);
  }
  std::memcpy(p, &slab->free, sizeof slab->free);
  slab->free = p;
  VYN_POISON(p, c.cell);
  if (--slab->live == 0) ReleaseSlab(c, slab);
}

}  // namespace vyn
