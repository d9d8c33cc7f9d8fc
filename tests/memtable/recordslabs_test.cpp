// The record slabs against a plain model: cells handed out are zero-filled,
// aligned, never overlap a live cell, are reused after a free, and their slabs
// go back to the heap once every cell of a size is free. Under ASan a freed cell
// is poisoned, so a stray write into one fails the run.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "memtable/store/vynRecordSlabs.h"

using vyn::TvynRecordSlabs;

namespace {

struct Cell {
  uint8_t* p;
  size_t bytes;
  uint8_t fill;
};

TEST(RecordSlabs, CellsAreZeroedDisjointReusedAndReleased) {
  const size_t heldBefore = TvynRecordSlabs::HeldBytes();
  std::mt19937 rng(3);
  const size_t sizes[] = {40, 97, 1000, 70000};  // the last one is larger than a slab minimum
  std::vector<Cell> live;
  std::map<void*, int> freedAt;  // cells freed in the last round
  int reused = 0;
  for (int round = 0; round < 20000; ++round) {
    if (live.empty() || rng() % 100 < 60) {
      const size_t bytes = sizes[rng() % (round < 19000 ? 3 : 4)];
      auto* p = static_cast<uint8_t*>(TvynRecordSlabs::Allocate(bytes));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
      for (size_t k = 0; k < bytes; ++k) ASSERT_EQ(p[k], 0) << k;
      if (freedAt.count(p) != 0) ++reused;
      const auto fill = static_cast<uint8_t>(1 + round % 250);
      std::memset(p, fill, bytes);
      live.push_back(Cell{p, bytes, fill});
    } else {
      const size_t i = rng() % live.size();
      // Its bytes are still its own: nobody else was handed an overlapping cell.
      for (size_t k = 0; k < live[i].bytes; ++k) ASSERT_EQ(live[i].p[k], live[i].fill);
      freedAt[live[i].p] = round;
      TvynRecordSlabs::Free(live[i].p);
      live[i] = live.back();
      live.pop_back();
    }
  }
  EXPECT_GT(reused, 0);
  for (const Cell& c : live) {
    for (size_t k = 0; k < c.bytes; ++k) ASSERT_EQ(c.p[k], c.fill);
    TvynRecordSlabs::Free(c.p);
  }
  EXPECT_EQ(TvynRecordSlabs::HeldBytes(), heldBefore);
  TvynRecordSlabs::Free(nullptr);
}

}  // namespace
