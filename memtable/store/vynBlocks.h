// TvynBlocks: the out-of-line value blocks of one record store, addressed by
// 32-bit handles so that a var-length slot of a record is 5 bytes on every
// platform (null byte + handle).
//
// A block is 4 bytes of little-endian length L followed by L value bytes,
// allocated zero-filled with L + 4 bytes. Handle 0 means "no block".
//
// Handles live in fixed-size chunks that never move once allocated; the chunk
// directory is reserved up front and never reallocated, so Get() needs no lock.
// Allocate() and Free() take the table's own small mutex: blocks of a table's
// private record buffers are made and released without the store lock, while
// other tables of the same store may allocate under it.
//
// Ownership: the record whose slot holds a handle owns the block; the table owns
// the handles' storage and frees whatever is left when it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vyn {

using TvynBlockRef = uint32_t;

class TvynBlocks {
 public:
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
    return FChunks[ref >> kChunkBits][ref & kChunkMask];
  }
  static uint32_t Length(const uint8_t* block);
  static const uint8_t* Bytes(const uint8_t* block) { return block + 4; }
  static uint8_t* Bytes(uint8_t* block) { return block + 4; }
  // Live blocks (for leak checks in tests).
  size_t LiveCount() const;

 private:
  static constexpr unsigned kChunkBits = 16;
  static constexpr uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr uint32_t kChunkMask = kChunkSize - 1;
  static constexpr uint32_t kMaxChunks = 1u << (32 - kChunkBits);

  mutable std::mutex FMutex;
  // FChunks.data() never moves: capacity is reserved for kMaxChunks entries.
  std::vector<uint8_t**> FChunks;
  std::vector<TvynBlockRef> FFree;  // released handles, reused last-in first-out
  uint32_t FNext = 1;               // next never-used handle (0 is reserved)
  size_t FLive = 0;
};

}  // namespace vyn
