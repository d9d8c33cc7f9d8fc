// TRecordBufferPool: slabs, a free list, and the heap for other sizes.
#include "dataset/RecordBufferPool.h"

#include <algorithm>
#include <cstring>

namespace db {

TRecordBuffer TRecordBufferPool::Alloc(size_t size) {
  const size_t slot = std::max<size_t>((size + 7) & ~size_t{7}, 8);
  if (FSlotSize == 0) FSlotSize = slot;
  ++FLive;
  if (slot != FSlotSize) return new uint8_t[size]();
  uint8_t* p = FFree;
  if (p != nullptr) {
    std::memcpy(&FFree, p, sizeof FFree);
  } else {
    if (FSlabs.empty() || FSlabs.back().Bytes - FSlabUsed < FSlotSize) {
      // Slabs double from 256 slots up to 64 Ki slots.
      const size_t slots = FSlabs.empty()
                               ? 256
                               : std::min<size_t>(FSlabs.back().Bytes / FSlotSize * 2, 65536);
      FSlabs.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[slots * FSlotSize]), slots * FSlotSize});
      FSlabUsed = 0;
    }
    p = FSlabs.back().Memory.get() + FSlabUsed;
    FSlabUsed += FSlotSize;
  }
  std::memset(p, 0, FSlotSize);
  return p;
}

void TRecordBufferPool::Free(TRecordBuffer& buffer) {
  if (buffer == nullptr) return;
  if (InSlab(buffer)) {
    std::memcpy(buffer, &FFree, sizeof FFree);
    FFree = buffer;
  } else {
    delete[] buffer;
  }
  buffer = nullptr;
  if (--FLive == 0) Release();
}

bool TRecordBufferPool::InSlab(const uint8_t* p) const {
  // Few slabs (they double), so a scan is cheap; the newest is likeliest.
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (auto it = FSlabs.rbegin(); it != FSlabs.rend(); ++it) {
    const auto begin = reinterpret_cast<uintptr_t>(it->Memory.get());
    if (at >= begin && at - begin < it->Bytes) return true;
  }
  return false;
}

void TRecordBufferPool::Release() {
  FSlabs.clear();
  FSlabUsed = 0;
  FFree = nullptr;
  FSlotSize = 0;
}

}  // namespace db
