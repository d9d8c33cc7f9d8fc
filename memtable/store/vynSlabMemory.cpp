// vynSlabMemory: see vynSlabMemory.h for the contract.
#include "memtable/store/vynSlabMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

namespace vyn {
namespace {

constexpr size_t kChunkBytes = 2 * 1024 * 1024;
constexpr uint32_t kSlotsPerChunk = kChunkBytes / kSlabSlotBytes;  // 32
constexpr uint32_t kAllSlots = kSlotsPerChunk == 32 ? 0xFFFFFFFFu : (1u << kSlotsPerChunk) - 1;
static_assert(kSlotsPerChunk <= 32, "a chunk's slots fit one 32-bit mask");

bool FromChunk(size_t bytes) { return bytes > kSlabSlotBytes * 3 / 4 && bytes <= kSlabSlotBytes; }

struct TChunks {
  std::mutex mutex;
  std::map<uintptr_t, uint32_t> used;  // chunk start -> mask of slots in use
  uintptr_t hint = 0;                  // a chunk that had room at the last allocation
};

TChunks& Chunks() {
  static TChunks* chunks = new TChunks;  // outlives every static table
  return *chunks;
}

// The lowest free slot of a chunk with mask `used`. REQUIRES: used != kAllSlots.
uint32_t FreeSlot(uint32_t used) { return static_cast<uint32_t>(__builtin_ctz(~used)); }

void* TakeSlot(std::map<uintptr_t, uint32_t>::iterator it) {
  const uint32_t slot = FreeSlot(it->second);
  it->second |= 1u << slot;
  return reinterpret_cast<void*>(it->first + size_t{slot} * kSlabSlotBytes);
}

}  // namespace

void* AllocateSlabMemory(size_t bytes, size_t ownerHeld) {
  if (!FromChunk(bytes) || ownerHeld < kSlabMemoryLargeBytes) return std::malloc(bytes);
  TChunks& c = Chunks();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.used.find(c.hint);
  if (it == c.used.end() || it->second == kAllSlots) {
    for (it = c.used.begin(); it != c.used.end() && it->second == kAllSlots; ++it) {
    }
  }
  if (it == c.used.end()) {
    void* chunk = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (chunk == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
    // Advice only: where the kernel grants no huge pages the chunk is ordinary memory.
    madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
#endif
    try {
      it = c.used.emplace(reinterpret_cast<uintptr_t>(chunk), 0u).first;
    } catch (...) {
      std::free(chunk);
      return nullptr;
    }
  }
  c.hint = it->first;
  return TakeSlot(it);
}

void FreeSlabMemory(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (!FromChunk(bytes)) {
    std::free(p);
    return;
  }
  TChunks& c = Chunks();
  std::lock_guard<std::mutex> lock(c.mutex);
  const auto address = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = address & ~uintptr_t{kChunkBytes - 1};
  auto it = c.used.find(start);
  if (it == c.used.end()) {  // a heap block of a small owner
    std::free(p);
    return;
  }
  it->second &= ~(1u << ((address - start) / kSlabSlotBytes));
  if (it->second != 0) {
    c.hint = start;
    return;
  }
  std::free(reinterpret_cast<void*>(start));
  c.used.erase(it);
}

size_t SlabMemoryChunks() {
  TChunks& c = Chunks();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.used.size();
}

}  // namespace vyn
