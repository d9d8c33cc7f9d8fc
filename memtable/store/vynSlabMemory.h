// vynSlabMemory: the memory under the store's slabs (the record slabs and the
// value arena's slabs), taken in 2 MB chunks that ask the kernel for huge pages.
//
// Why: a table's bulk memory is touched for the first time as records arrive,
// one page fault per 4 KB page. Where a fault is costly (on virtual machines a
// fault can cost more than writing the page's records), a load of 100,000
// records spends more in faults than in copying. A 2 MB chunk advised as huge
// pages faults once per 2 MB where the kernel grants them, and behaves like
// ordinary memory where it does not.
//
// What goes where: a request of more than kSlabSlotBytes * 3 / 4 and at most
// kSlabSlotBytes bytes (a full-grown slab) from an owner that already holds
// kSlabMemoryLargeBytes in slabs takes one slot of kSlabSlotBytes from a
// chunk; anything else (the slabs of a small table, slabs of very large cells)
// comes from malloc as before, so a small table never holds a whole chunk, and
// a large one holds at most the unused part of its last chunk beyond what it
// uses. FreeSlabMemory finds a block's origin from its address (a block lies in
// a chunk exactly when its 2 MB-aligned start is a chunk). A chunk goes back
// to the heap when its last slot is freed.
//
// Chunks come from the C heap (aligned_alloc), so heap statistics count them.
// Process-wide, guarded by one mutex; any thread may call.
#pragma once

#include <cstddef>

namespace vyn {

inline constexpr size_t kSlabSlotBytes = 64 * 1024;
inline constexpr size_t kSlabMemoryLargeBytes = 2 * 1024 * 1024;

// `bytes` bytes of memory, 16-byte aligned (a chunk slot is 64 KB aligned),
// contents undefined; null when the heap is exhausted. `ownerHeld`: the bytes
// the asking allocator holds in slabs already.
void* AllocateSlabMemory(size_t bytes, size_t ownerHeld);
// Releases p, which AllocateSlabMemory(bytes, ...) returned, with the same bytes.
void FreeSlabMemory(void* p, size_t bytes);
// Chunks held now (for tests).
size_t SlabMemoryChunks();

}  // namespace vyn
