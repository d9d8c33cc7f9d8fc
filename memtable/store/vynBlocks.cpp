#include "memtable/store/vynBlocks.h"

#include <cstdlib>
#include <cstring>

#include "memtable/vynMemTypes.h"

namespace vyn {

TvynBlocks::TvynBlocks() = default;

TvynBlocks::~TvynBlocks() {
  for (uint8_t** chunk : FChunks) {
    if (!chunk) continue;
    for (uint32_t i = 0; i < kChunkSize; ++i) std::free(chunk[i]);
    std::free(chunk);
  }
}

TvynBlockRef TvynBlocks::Allocate(uint32_t length) {
  auto* block = static_cast<uint8_t*>(std::calloc(1, size_t{length} + 4));
  if (!block) throw EMemTableFatalError("Out of memory");
  block[0] = uint8_t(length);
  block[1] = uint8_t(length >> 8);
  block[2] = uint8_t(length >> 16);
  block[3] = uint8_t(length >> 24);

  std::lock_guard<std::mutex> lock(FMutex);
  TvynBlockRef ref;
  if (!FFree.empty()) {
    ref = FFree.back();
    FFree.pop_back();
  } else {
    if (FNext == 0) {  // wrapped: every handle is in use
      std::free(block);
      throw EMemTableFatalError("Out of memory");
    }
    ref = FNext++;
    const uint32_t chunk = ref >> kChunkBits;
    if (FChunks.capacity() == 0) FChunks.reserve(kMaxChunks);
    if (chunk >= FChunks.size()) {
      auto** storage = static_cast<uint8_t**>(std::calloc(kChunkSize, sizeof(uint8_t*)));
      if (!storage) {
        --FNext;
        std::free(block);
        throw EMemTableFatalError("Out of memory");
      }
      FChunks.push_back(storage);  // never reallocates: capacity is kMaxChunks
    }
  }
  FChunks[ref >> kChunkBits][ref & kChunkMask] = block;
  ++FLive;
  return ref;
}

TvynBlockRef TvynBlocks::AllocateCopy(const void* data, uint32_t length) {
  TvynBlockRef ref = Allocate(length);
  if (length) std::memcpy(Bytes(Get(ref)), data, length);
  return ref;
}

void TvynBlocks::Free(TvynBlockRef ref) {
  if (ref == 0) return;
  std::lock_guard<std::mutex> lock(FMutex);
  uint8_t*& slot = FChunks[ref >> kChunkBits][ref & kChunkMask];
  std::free(slot);
  slot = nullptr;
  FFree.push_back(ref);
  --FLive;
}

uint32_t TvynBlocks::Length(const uint8_t* block) {
  return uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
         uint32_t(block[3]) << 24;
}

size_t TvynBlocks::LiveCount() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FLive;
}

}  // namespace vyn
