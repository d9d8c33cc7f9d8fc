// TRecordBufferPool: record buffers of one size carved from a few large slabs
// instead of one heap block each.
//
// A dataset whose links hold many records (a list showing a whole table) keeps
// one buffer per record; with a small record (a row number and a flag) the
// heap's per-block overhead would cost more than the buffers. The pool serves
// buffers of the size of its first request (rounded up to 8 bytes, so that a
// freed buffer can hold the free list's link); a request of another size while
// buffers are out is served by the heap, and Free tells the two apart.
// Buffers are zero-filled when handed out. When the last buffer comes back,
// the slabs are released (and the next request may choose another size).
//
// Owned by one dataset; not thread-safe. Every buffer must be freed before the
// pool goes away (the dataset frees its buffers when it closes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dataset/DBTypes.h"

namespace db {

class TRecordBufferPool {
 public:
  TRecordBufferPool() = default;
  TRecordBufferPool(const TRecordBufferPool&) = delete;
  TRecordBufferPool& operator=(const TRecordBufferPool&) = delete;

  TRecordBuffer Alloc(size_t size);
  // Takes back a buffer of Alloc; sets it to nullptr. Null is ignored.
  void Free(TRecordBuffer& buffer);

  // Buffers handed out and not freed (pooled and heap ones).
  size_t Live() const { return FLive; }

 private:
  struct TSlab {
    std::unique_ptr<uint8_t[]> Memory;
    size_t Bytes = 0;
  };
  bool InSlab(const uint8_t* p) const;
  void Release();

  size_t FSlotSize = 0;  // 0: no size chosen yet
  std::vector<TSlab> FSlabs;
  size_t FSlabUsed = 0;      // bytes handed out of the last slab
  uint8_t* FFree = nullptr;  // freed slots, linked through their first 8 bytes
  size_t FLive = 0;
};

}  // namespace db
