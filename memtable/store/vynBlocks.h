// TvynBlocks: the out-of-line value blocks of one record store, addressed by
// 32-bit handles so that a var-length slot of a record is 5 bytes on every
// platform (null byte + handle).
//
// A block is 4 bytes of little-endian length L followed by L value bytes,
// allocated zero-filled with L + 4 bytes. Handle 0 means "no block".
//
// Where blocks live (an arena of size classes, not one heap block each):
//  - A block of up to kMaxSlabCell bytes (L + 4) is a cell of a slab of its
//    size class: classes step by 4 bytes up to 128, then by an eighth of the
//    power of two below them up to 4096, so a cell wastes at most 3 bytes for
//    short values and at most an eighth for longer ones. A class's slabs grow
//    with it (its first slab about 512 bytes, each new one adding half of the
//    class's room, up to 64 KB), so a table with a few values holds a few
//    hundred bytes per class in use, and a large one holds 64 KB slabs. Freed cells go onto
//    their slab's free list (last in, first out); a slab whose last cell is
//    freed goes back to the heap. The handle names the slab and the cell's
//    4-byte unit in it: (slab number << 14) | unit, slab numbers from 1, bit 31
//    clear. No pointer, size word or heap header is kept per block.
//  - A larger block (blobs) is a heap block of its own, named by its index in a
//    table of pointers: kLargeBit | index.
// The slab and large-block directories are made of fixed pages that never move
// once allocated, so Get() needs no lock. Allocate() and Free() take the
// arena's own small mutex: blocks of a table's private record buffers are made
// and released without the store lock, while other tables of the same store
// may allocate under it.
//
// Alignment: a block starts on a 4-byte boundary, so its value bytes do too.
// Under AddressSanitizer a free cell (and the never-used rest of a slab) is
// poisoned.
//
// Ownership: the record whose slot holds a handle owns the block; the arena
// owns the slabs and frees whatever is left when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vyn {

using TvynBlockRef = uint32_t;

class TvynBlocks {
 public:
  // The largest block (L + 4 bytes) kept in a slab; larger ones are heap blocks.
  static constexpr uint32_t kMaxSlabCell = 4096;

  TvynBlocks();
  ~TvynBlocks();
  TvynBlocks(const TvynBlocks&) = delete;
  TvynBlocks& operator=(const TvynBlocks&) = delete;

  // A new zero-filled block of `length` value bytes with its length written.
  // Raises EMemTableFatalError "Out of memory" when memory or handles run out.
  TvynBlockRef Allocate(uint32_t length);
  // Allocates and fills a block with `length` bytes of `data`.
  TvynBlockRef AllocateCopy(const void* data, uint32_t length);
  // Releases the block; nothing for 0.
  void Free(TvynBlockRef ref);
  // The block (length word first). REQUIRES: ref is live; null for 0.
  uint8_t* Get(TvynBlockRef ref) const {
    if (ref == 0) return nullptr;
    if (ref & kLargeBit) {
      const uint32_t i = ref & ~kLargeBit;
      return FLargePages[i >> kLargePageBits][i & kLargePageMask];
    }
    const uint32_t slab = ref >> kUnitBits;
    return FSlabPages[slab >> kSlabPageBits][slab & kSlabPageMask] + ((ref & kUnitMask) << 2);
  }
  static uint32_t Length(const uint8_t* block);
  static const uint8_t* Bytes(const uint8_t* block) { return block + 4; }
  static uint8_t* Bytes(uint8_t* block) { return block + 4; }
  // Live blocks (for leak checks in tests).
  size_t LiveCount() const;
  // Bytes the arena holds from the heap: slabs in full (free cells and unused
  // room included), large blocks, and the directory pages.
  size_t HeldBytes() const;
  // The cell size a block of `length` value bytes takes (L + 4 rounded up to
  // its class), or 0 when it is a large block of its own.
  static uint32_t CellBytes(uint32_t length);

 private:
  static constexpr uint32_t kLargeBit = 0x80000000u;
  static constexpr unsigned kUnitBits = 14;  // 4-byte units in a slab of <= 64 KB
  static constexpr uint32_t kUnitMask = (1u << kUnitBits) - 1;
  static constexpr unsigned kSlabPageBits = 10;
  static constexpr uint32_t kSlabPageMask = (1u << kSlabPageBits) - 1;
  static constexpr uint32_t kMaxSlabs = 1u << (31 - kUnitBits);  // slab numbers 1 .. kMaxSlabs-1
  static constexpr uint32_t kSlabPages = kMaxSlabs >> kSlabPageBits;
  static constexpr unsigned kLargePageBits = 12;
  static constexpr uint32_t kLargePageMask = (1u << kLargePageBits) - 1;
  static constexpr uint32_t kLargePages = 1024;  // up to 4M large blocks
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  struct TClass;
  struct TSlab {
    uint8_t* base = nullptr;
    uint32_t cellUnits = 0;   // 4-byte units per cell
    uint32_t endUnit = 0;     // units in the slab
    uint32_t bumpUnit = 0;    // first never-used unit
    uint32_t freeHead = 0;    // unit + 1 of the first free cell; 0 = none
    uint32_t live = 0;
    uint32_t cls = 0;
    uint32_t prev = kNone;    // neighbours in the class's list of slabs with room
    uint32_t next = kNone;
  };
  struct TClass {
    uint32_t withRoom = kNone;  // first slab with a free or never-used cell
    uint32_t cells = 0;         // cells in the class's slabs
  };

  static uint32_t ClassOf(uint32_t cellBytes);
  static uint32_t ClassBytes(uint32_t cls);
  TvynBlockRef AllocateCell(uint32_t cls);
  TvynBlockRef AllocateLarge(uint32_t length);
  uint32_t NewSlab(uint32_t cls);
  void ReleaseSlab(uint32_t slab);
  void LinkWithRoom(uint32_t slab);
  void UnlinkWithRoom(uint32_t slab);
  void FreeCell(TvynBlockRef ref);
  void FreeLarge(TvynBlockRef ref);

  mutable std::mutex FMutex;
  // Lock-free directories (Get): pages are allocated once and never move.
  uint8_t** FSlabPages[kSlabPages] = {};
  uint8_t** FLargePages[kLargePages] = {};
  // Under FMutex.
  std::vector<TSlab> FSlabs;            // by slab number (entry 0 unused)
  std::vector<uint32_t> FFreeSlabNos;   // released slab numbers, reused
  std::vector<TClass> FClasses;
  std::vector<uint32_t> FFreeLarge;     // released large indexes, reused
  uint32_t FNextLarge = 0;
  size_t FLive = 0;
  size_t FHeld = 0;
};

}  // namespace vyn
