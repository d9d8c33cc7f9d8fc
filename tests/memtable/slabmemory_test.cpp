// The slab memory source against a plain model: blocks of every kind of size
// (chunk slots, small and large heap blocks) handed out in random order never
// overlap and keep what was written into them until freed; slots come from 2 MB
// chunks at 64 KB boundaries, freed slots are reused, and a chunk goes back to
// the heap with its last slot. Under ASan a block written past its end fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "memtable/store/vynSlabMemory.h"

namespace {

using vyn::AllocateSlabMemory;
using vyn::FreeSlabMemory;
using vyn::kSlabMemoryLargeBytes;
using vyn::kSlabSlotBytes;
using vyn::SlabMemoryChunks;

struct Block {
  uint8_t* p;
  size_t bytes;
  uint8_t fill;
};

bool Holds(const Block& b) {
  for (size_t i = 0; i < b.bytes; ++i)
    if (b.p[i] != b.fill) return false;
  return true;
}

TEST(SlabMemory, SlotsComeFromAlignedChunksAndChunksGoBackWithTheirLastSlot) {
  const size_t before = SlabMemoryChunks();
  std::vector<void*> slots;
  for (int i = 0; i < 40; ++i) {  // more than one chunk's 32 slots
    void* p = AllocateSlabMemory(kSlabSlotBytes, kSlabMemoryLargeBytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kSlabSlotBytes, 0u);
    slots.push_back(p);
  }
  EXPECT_EQ(SlabMemoryChunks(), before + 2);
  // A freed slot is the next one handed out.
  FreeSlabMemory(slots[5], kSlabSlotBytes);
  void* again = AllocateSlabMemory(kSlabSlotBytes - 8, kSlabMemoryLargeBytes);
  EXPECT_EQ(again, slots[5]);
  slots[5] = again;
  for (void* p : slots) FreeSlabMemory(p, kSlabSlotBytes);
  EXPECT_EQ(SlabMemoryChunks(), before);
}

TEST(SlabMemory, SmallAndLargeRequestsStayOnTheHeap) {
  const size_t before = SlabMemoryChunks();
  const size_t sizes[] = {1, 512, kSlabSlotBytes * 3 / 4, kSlabSlotBytes + 1, 3 * kSlabSlotBytes};
  for (size_t bytes : sizes) {
    void* p = AllocateSlabMemory(bytes, kSlabMemoryLargeBytes);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xA5, bytes);
    EXPECT_EQ(SlabMemoryChunks(), before) << bytes;
    FreeSlabMemory(p, bytes);
  }
}

TEST(SlabMemory, ASmallOwnerGetsHeapBlocksEvenForFullSlabs) {
  const size_t before = SlabMemoryChunks();
  void* p = AllocateSlabMemory(kSlabSlotBytes, kSlabMemoryLargeBytes - 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(SlabMemoryChunks(), before);
  FreeSlabMemory(p, kSlabSlotBytes);
}

TEST(SlabMemory, RandomBlocksNeverOverlapAndKeepTheirBytes) {
  const size_t before = SlabMemoryChunks();
  std::mt19937 rng(7);
  const size_t kinds[] = {kSlabSlotBytes, kSlabSlotBytes - 40, kSlabSlotBytes * 3 / 4 + 8, 4096,
                          kSlabSlotBytes * 2};
  std::vector<Block> live;
  for (int step = 0; step < 3000; ++step) {
    if (!live.empty() && rng() % 5 < 2) {
      const size_t i = rng() % live.size();
      ASSERT_TRUE(Holds(live[i])) << "block " << i << " was overwritten";
      FreeSlabMemory(live[i].p, live[i].bytes);
      live[i] = live.back();
      live.pop_back();
    } else {
      const size_t bytes = kinds[rng() % std::size(kinds)];
      // Owners small and large: full slabs from chunks and from the heap side by side.
      const size_t held = rng() % 2 ? kSlabMemoryLargeBytes : 0;
      auto* p = static_cast<uint8_t*>(AllocateSlabMemory(bytes, held));
      ASSERT_NE(p, nullptr);
      const auto fill = static_cast<uint8_t>(step);
      std::memset(p, fill, bytes);
      live.push_back({p, bytes, fill});
    }
  }
  for (const Block& b : live) {
    ASSERT_TRUE(Holds(b));
    FreeSlabMemory(b.p, b.bytes);
  }
  EXPECT_EQ(SlabMemoryChunks(), before);
}

}  // namespace
