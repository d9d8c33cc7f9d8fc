// TvynRecordSlabs: the memory of records (header + data area), carved from slabs
// of equal-sized cells instead of one heap block per record.
//
// A cell is the record's size rounded up to 8 bytes, nothing more: cells of one
// size come from slabs of at least 64 KB, and a freed cell goes onto its size's
// free list (last in, first out) for the next record of that size. So a record
// costs its own bytes, without a size word, the heap's per-block header or its
// rounding, and an append costs a pointer bump most of the time. When the last
// cell of a size is freed its slabs return to the heap (a table emptied for
// good keeps nothing).
//
// Free finds a cell's size from the slab it lies in (a map of slab starts, one
// entry per slab), so it zero-fills exactly the cell even after the store laid
// its records out again with another size. Process-wide, guarded by one mutex:
// records move between the buffers of tables sharing a store and are made
// without the store lock. Under AddressSanitizer a free cell is poisoned, so a
// use after free is still reported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyn {

class TvynRecordSlabs {
 public:
  // A zero-filled cell of at least `bytes` bytes, 8-byte aligned. Raises
  // EMemTableFatalError "Out of memory" when the heap is exhausted.
  static void* Allocate(size_t bytes);
  // Zero-fills and releases a cell from Allocate. Nothing for null.
  static void Free(void* p);
  // Bytes held in slabs (live and free cells), for tests.
  static size_t HeldBytes();
};

}  // namespace vyn
