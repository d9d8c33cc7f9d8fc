// TRecordBufferPool: buffers are zeroed, distinct, reused after Free, other
// sizes come from the heap, and everything returns when the last one does.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "dataset/RecordBufferPool.h"

namespace {

using db::TRecordBuffer;
using db::TRecordBufferPool;

TEST(RecordBufferPoolTest, BuffersAreZeroedDistinctAndReused) {
  TRecordBufferPool pool;
  std::vector<TRecordBuffer> buffers;
  std::set<TRecordBuffer> seen;
  // Enough to need several slabs.
  for (int i = 0; i < 5000; ++i) {
    TRecordBuffer b = pool.Alloc(12);
    ASSERT_NE(b, nullptr);
    for (int k = 0; k < 12; ++k) ASSERT_EQ(b[k], 0) << i;
    std::memset(b, 0xAB, 12);  // the whole size is usable
    EXPECT_TRUE(seen.insert(b).second) << "handed out twice: " << i;
    buffers.push_back(b);
  }
  EXPECT_EQ(pool.Live(), 5000u);
  // Free every other one, then take as many again: they come back zeroed.
  for (size_t i = 0; i < buffers.size(); i += 2) {
    pool.Free(buffers[i]);
    EXPECT_EQ(buffers[i], nullptr);
  }
  for (size_t i = 0; i < buffers.size(); i += 2) {
    buffers[i] = pool.Alloc(12);
    for (int k = 0; k < 12; ++k) ASSERT_EQ(buffers[i][k], 0) << i;
  }
  // A buffer of another size while pooled ones are out comes from the heap.
  TRecordBuffer other = pool.Alloc(100);
  std::memset(other, 1, 100);
  EXPECT_EQ(pool.Live(), 5001u);
  pool.Free(other);
  for (TRecordBuffer& b : buffers) pool.Free(b);
  EXPECT_EQ(pool.Live(), 0u);
  // Empty again: the next request may choose another size.
  TRecordBuffer big = pool.Alloc(64);
  std::memset(big, 2, 64);
  TRecordBuffer nothing = nullptr;
  pool.Free(nothing);
  pool.Free(big);
  EXPECT_EQ(pool.Live(), 0u);
}

}  // namespace
