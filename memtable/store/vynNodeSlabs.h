// TvynNodeSlabs: the memory of one tree's nodes (an index's reference list),
// in a few fixed cell sizes, carved from 64 KB slab slots of the huge-page
// chunks once the tree is large.
//
// Why: a search of a large index reads one node per level, each a cache miss
// and, in 4 KB pages, a TLB miss as well (an index of a million records spans
// thousands of pages). In 2 MB chunks the same nodes span a dozen huge pages.
//
// What goes where: while the owner's nodes take less than
// kSlabMemoryLargeBytes in all, each cell is its own heap block (a small index
// holds no slab); from then on cells come from slabs, each slab one
// kSlabSlotBytes slot of vynSlabMemory's chunks (so 64 KB aligned) holding
// cells of one size class behind a small header. A cell's origin is the
// caller's to remember (Allocate says it; Free is told it). A freed slab cell
// goes onto its slab's free list (last in, first out); a slab whose last cell
// is freed goes back at once. The destructor returns every slab still held.
//
// Cells are 16-byte aligned (slab cells 64-byte aligned), contents undefined.
// Under AddressSanitizer the free cells of a slab are poisoned, so a use of a
// freed node is still reported. Not thread-safe: the owner's lock guards it
// (the chunks underneath have their own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyn {

class TvynNodeSlabs {
 public:
  // One size class per entry: the bytes of its cells.
  explicit TvynNodeSlabs(std::vector<size_t> cellBytes);
  ~TvynNodeSlabs();
  TvynNodeSlabs(const TvynNodeSlabs&) = delete;
  TvynNodeSlabs& operator=(const TvynNodeSlabs&) = delete;

  // A cell of size class `cls`; `pooled` tells whether it lies in a slab.
  // Throws std::bad_alloc when the heap is exhausted.
  void* Allocate(int cls, bool& pooled);
  // Releases a cell that Allocate(cls, pooled) returned. Nothing for null.
  void Free(void* p, int cls, bool pooled);

  // Bytes held: heap cells in use plus whole slabs (for tests and accounting).
  size_t HeldBytes() const { return FHeapBytes + FSlabs * kSlabBytes; }
  // Slabs held now (for tests).
  size_t Slabs() const { return FSlabs; }

 private:
  static constexpr size_t kSlabBytes = 64 * 1024;
  struct TSlab;
  struct TClass {
    size_t cell = 0;            // bytes per cell (rounded up to 64 for slab cells)
    size_t heapCell = 0;        // bytes asked of the heap per heap cell (unrounded)
    uint32_t perSlab = 0;       // cells per slab
    TSlab* open = nullptr;      // slabs with a free or never-used cell
    TSlab* full = nullptr;      // slabs with none
  };
  static void Unlink(TSlab*& head, TSlab* slab);
  static void Push(TSlab*& head, TSlab* slab);
  void ReleaseSlab(TClass& c, TSlab* slab);

  std::vector<TClass> FClasses;
  size_t FHeapBytes = 0;
  size_t FSlabs = 0;
};

}  // namespace vyn
