// The node memory of a tree against a plain model: cells of several size
// classes from several owners, handed out and freed in random order, never
// overlap and keep what was written into them; an owner takes heap blocks until
// it holds 2 MB and slab cells (64-byte aligned, in 64 KB slab slots) from then
// on; a slab goes back with its last cell, so an owner emptied holds nothing;
// freed cells are reused. Under ASan a freed slab cell is poisoned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "memtable/store/vynNodeSlabs.h"
#include "memtable/store/vynSlabMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define NODESLABS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define NODESLABS_ASAN 1
#endif
#endif

namespace {

using vyn::kSlabMemoryLargeBytes;
using vyn::SlabMemoryChunks;
using vyn::TvynNodeSlabs;

const std::vector<size_t> kClasses = {2088, 4136, 1552};

struct Cell {
  int owner;
  int cls;
  bool pooled;
  uint8_t* p;
  uint8_t fill;
};

bool Holds(const Cell& c) {
  const size_t bytes = kClasses[static_cast<size_t>(c.cls)];
  for (size_t i = 0; i < bytes; ++i)
    if (c.p[i] != c.fill) return false;
  return true;
}

TEST(NodeSlabs, CellsOfManyOwnersNeverOverlapAndEveryOwnerEndsEmpty) {
  const size_t chunksBefore = SlabMemoryChunks();
  std::mt19937 rng(5);
  std::vector<std::unique_ptr<TvynNodeSlabs>> owners;
  for (int i = 0; i < 3; ++i) owners.push_back(std::make_unique<TvynNodeSlabs>(kClasses));
  std::vector<Cell> live;
  auto allocate = [&](int owner, int cls) {
    Cell c{owner, cls, false, nullptr, static_cast<uint8_t>(rng())};
    const bool small = owners[static_cast<size_t>(owner)]->HeldBytes() < kSlabMemoryLargeBytes;
    c.p = static_cast<uint8_t*>(owners[static_cast<size_t>(owner)]->Allocate(cls, c.pooled));
    // Heap blocks below the owner's threshold, slab cells beyond it.
    EXPECT_EQ(c.pooled, !small);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.p) % (c.pooled ? 64 : 16), 0u);
    std::memset(c.p, c.fill, kClasses[static_cast<size_t>(cls)]);
    live.push_back(c);
  };
  auto freeAt = [&](size_t k) {
    const Cell c = live[k];
    ASSERT_TRUE(Holds(c)) << "a cell was overwritten";
    owners[static_cast<size_t>(c.owner)]->Free(c.p, c.cls, c.pooled);
    live[k] = live.back();
    live.pop_back();
  };
  // Growth well past the threshold of every owner, with frees mixed in.
  for (int op = 0; op < 9000; ++op) {
    if (!live.empty() && rng() % 4 == 0) freeAt(rng() % live.size());
    else allocate(static_cast<int>(rng() % 3), static_cast<int>(rng() % 3));
  }
  for (const auto& owner : owners) EXPECT_GT(owner->Slabs(), 0u);
  for (const Cell& c : live) ASSERT_TRUE(Holds(c));
  // Shrink to nothing in random order: every slab and heap block goes back.
  std::shuffle(live.begin(), live.end(), rng);
  while (!live.empty()) freeAt(live.size() - 1);
  for (const auto& owner : owners) {
    EXPECT_EQ(owner->Slabs(), 0u);
    EXPECT_EQ(owner->HeldBytes(), 0u);
  }
  EXPECT_EQ(SlabMemoryChunks(), chunksBefore);
  // Grown again, an owner takes slabs again.
  for (int i = 0; i < 1500; ++i) allocate(0, 1);
  EXPECT_GT(owners[0]->Slabs(), 0u);
  while (!live.empty()) freeAt(live.size() - 1);
  EXPECT_EQ(owners[0]->HeldBytes(), 0u);
}

TEST(NodeSlabs, ASlabGoesBackWithItsLastCellAndTheDestructorReturnsTheRest) {
  const size_t chunksBefore = SlabMemoryChunks();
  std::vector<Cell> heap;
  std::vector<Cell> pooled;
  {
    TvynNodeSlabs owner(kClasses);
    while (pooled.size() < 100) {
      Cell c{0, 2, false, nullptr, 0};
      c.p = static_cast<uint8_t*>(owner.Allocate(2, c.pooled));
      (c.pooled ? pooled : heap).push_back(c);
    }
    EXPECT_EQ(owner.Slabs(), 3u);
    auto slabOf = [](const Cell& c) { return reinterpret_cast<uintptr_t>(c.p) & ~uintptr_t{0xFFFF}; };
    // A cell freed from a full slab is the next one handed out.
    const uint8_t* freed = pooled[1].p;
    owner.Free(pooled[1].p, 2, true);
    pooled[1].p = static_cast<uint8_t*>(owner.Allocate(2, pooled[1].pooled));
    EXPECT_EQ(pooled[1].p, freed);
    // The first slab stays while any of its cells is handed out, and goes with the last.
    const uintptr_t first = slabOf(pooled[0]);
    std::vector<Cell> rest;
    size_t inFirst = 0;
    for (const Cell& c : pooled) inFirst += slabOf(c) == first;
    EXPECT_GT(inFirst, 20u);
    for (const Cell& c : pooled) {
      if (slabOf(c) != first) {
        rest.push_back(c);
        continue;
      }
      EXPECT_EQ(owner.Slabs(), 3u);
      owner.Free(c.p, 2, true);
    }
    EXPECT_EQ(owner.Slabs(), 2u);
    pooled = rest;
#ifdef NODESLABS_ASAN
    // A freed cell of a slab still held is unaddressable.
    EXPECT_TRUE(__asan_address_is_poisoned(pooled[50].p) == 0);
    owner.Free(pooled[50].p, 2, true);
    EXPECT_TRUE(__asan_address_is_poisoned(pooled[50].p) != 0);
    pooled[50].p = static_cast<uint8_t*>(owner.Allocate(2, pooled[50].pooled));
    EXPECT_TRUE(__asan_address_is_poisoned(pooled[50].p) == 0);
#endif
    for (Cell& c : heap) owner.Free(c.p, 2, false);
    // The owner goes with slab cells still handed out: their slabs go back with it.
  }
  EXPECT_EQ(SlabMemoryChunks(), chunksBefore);
}

}  // namespace
