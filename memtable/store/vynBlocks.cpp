// TvynBlocks: see vynBlocks.h for the contract.
#include "memtable/store/vynBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "memtable/store/vynPoison.h"
#include "memtable/store/vynSlabMemory.h"
#include "memtable/vynMemTypes.h"

namespace vyn {

namespace {

// Cells grow in 4-byte steps up to kSmallLimit, giving classes 0..31 for 4..128 bytes. Above that,
// each power-of-two octave is cut into eight equal steps, so a cell's slack stays under about an
// eighth of its size.
constexpr uint32_t kSmallStep = 4;         // class step up to kSmallLimit
constexpr uint32_t kSmallLimit = 128;
constexpr uint32_t kSmallClasses = kSmallLimit / kSmallStep;  // 4, 8, ..., 128
constexpr uint32_t kStepsPerOctave = 8;    // above kSmallLimit: eighths of a power of two
constexpr uint32_t kFirstOctave = 7;       // 2^7 = kSmallLimit
constexpr uint32_t kLastOctave = 11;       // up to 2^12 = kMaxSlabCell
// 32 small classes plus 5 octaves of 8 steps gives 72 classes; the largest is 2^11 + 8 * 2^8 =
// 4096 bytes.
constexpr uint32_t kClassCount = kSmallClasses + (kLastOctave - kFirstOctave + 1) * kStepsPerOctave;
constexpr uint32_t kMaxSlabBytes = 64 * 1024;
constexpr uint32_t kFirstSlabBytes = 512;
// NewSlab clamps a slab to at least kMinCellsPerSlab cells and kFirstSlabBytes / cellBytes cells,
// and to at most kMaxSlabBytes / cellBytes cells.
constexpr uint32_t kMinCellsPerSlab = 4;

[[noreturn]] void OutOfMemory() { throw EMemTableFatalError("Out of memory"); }

// The length goes little-endian into the block's first four bytes, and Length reads it back in the
// same order.
void WriteLength(uint8_t* block, uint32_t length) {
  block[0] = uint8_t(length);
  block[1] = uint8_t(length >> 8);
  block[2] = uint8_t(length >> 16);
  block[3] = uint8_t(length >> 24);
}

// Callers pass v > 0; ClassOf only calls this with cellBytes - 1 >= 128.
uint32_t FloorLog2(uint32_t v) { return 31u - static_cast<uint32_t>(__builtin_clz(v)); }

}  // namespace

// --- size classes -----------------------------------------------------------------------------

uint32_t TvynBlocks::ClassOf(uint32_t cellBytes) {
  // Example: ClassOf(5) = (5 + 3) / 4 - 1 = 1, and ClassBytes(1) = 8. A request of 0 bytes is
  // counted as 1 and lands in class 0.
  if (cellBytes <= kSmallLimit) return (std::max(cellBytes, 1u) + kSmallStep - 1) / kSmallStep - 1;
  // Example: 200 bytes gives octave 7, step 16 and k = (72 + 15) / 16 = 5, so the class is 32 + 4
  // = 36 and ClassBytes(36) = 128 + 5 * 16 = 208.
  const uint32_t octave = FloorLog2(cellBytes - 1);  // 2^octave < cellBytes <= 2^(octave+1)
  const uint32_t step = (1u << octave) / kStepsPerOctave;
  const uint32_t k = (cellBytes - (1u << octave) + step - 1) / step;  // 1 .. 8
  return kSmallClasses + (octave - kFirstOctave) * kStepsPerOctave + (k - 1);
}

uint32_t TvynBlocks::ClassBytes(uint32_t cls) {
  if (cls < kSmallClasses) return (cls + 1) * kSmallStep;
  const uint32_t octave = kFirstOctave + (cls - kSmallClasses) / kStepsPerOctave;
  const uint32_t k = (cls - kSmallClasses) % kStepsPerOctave + 1;
  return (1u << octave) + k * ((1u << octave) / kStepsPerOctave);
}

// The extra 4 bytes are the length header. A result of 0 means the block is too large for a slab
// and is allocated on its own.
uint32_t TvynBlocks::CellBytes(uint32_t length) {
  if (length > kMaxSlabCell - 4) return 0;
  return ClassBytes(ClassOf(length + 4));
}

// --- life ---------------------------------------------------------------------------------------

TvynBlocks::TvynBlocks() = default;

TvynBlocks::~TvynBlocks() {
  // Slab number 0 is never handed out, and a released slab has a null base, so both are skipped.
  for (size_t s = 1; s < FSlabs.size(); ++s) {
    if (FSlabs[s].base == nullptr) continue;
    VYN_UNPOISON(FSlabs[s].base, size_t{FSlabs[s].endUnit} * 4);
    FreeSlabMemory(FSlabs[s].base, size_t{FSlabs[s].endUnit} * 4);
  }
  for (uint8_t** page : FSlabPages) std::free(page);
  // A freed large block leaves a null entry, which std::free ignores.
  for (uint8_t** page : FLargePages) {
    if (page == nullptr) continue;
    for (uint32_t i = 0; i <= kLargePageMask; ++i) std::free(page[i]);
    std::free(page);
  }
}

TvynBlockRef TvynBlocks::Allocate(uint32_t length) {
  std::lock_guard<std::mutex> lock(FMutex);
  // AllocateLarge counts FLive itself, so this early return skips the increment below.
  if (length > kMaxSlabCell - 4) return AllocateLarge(length);
  const TvynBlockRef ref = AllocateCell(ClassOf(length + 4));
  uint8_t* block = Get(ref);
  VYN_UNPOISON(block, size_t{length} + 4);
  // The whole cell block, header included, is zeroed, so a slab block starts zeroed like a
  // calloc'd large block.
  std::memset(block, 0, size_t{length} + 4);
  WriteLength(block, length);
  ++FLive;
  return ref;
}

TvynBlockRef TvynBlocks::AllocateCopy(const void* data, uint32_t length) {
  TvynBlockRef ref = Allocate(length);
  // Allocate has already released the lock, so the copy runs outside it.
  if (length) std::memcpy(Bytes(Get(ref)), data, length);
  return ref;
}

void TvynBlocks::Free(TvynBlockRef ref) {
  // Handle 0 means "none", so freeing it does nothing.
  if (ref == 0) return;
  std::lock_guard<std::mutex> lock(FMutex);
  if (ref & kLargeBit)
    FreeLarge(ref);
  else
    FreeCell(ref);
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

size_t TvynBlocks::HeldBytes() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FHeld;
}

// --- slab cells (under FMutex) -----------------------------------------------------------------

TvynBlockRef TvynBlocks::AllocateCell(uint32_t cls) {
  // The class table is sized on the first cell allocation.
  if (FClasses.empty()) FClasses.resize(kClassCount);
  uint32_t s = FClasses[cls].withRoom;
  if (s == kNone) s = NewSlab(cls);
  TSlab& slab = FSlabs[s];
  uint32_t unit;
  // freeHead holds a free cell's unit plus one, so 0 can mean an empty free list. Each free cell's
  // first 4 bytes hold the next freeHead.
  if (slab.freeHead != 0) {
    unit = slab.freeHead - 1;
    uint8_t* cell = slab.base + size_t{unit} * 4;
    VYN_UNPOISON(cell, 4);
    std::memcpy(&slab.freeHead, cell, 4);
  } else {
    unit = slab.bumpUnit;
    slab.bumpUnit += slab.cellUnits;
  }
  ++slab.live;
  // A slab with no free cell and no room for one more bumped cell leaves its class's with-room
  // list. The next allocation of the class then uses another slab or makes one.
  if (slab.freeHead == 0 && slab.bumpUnit + slab.cellUnits > slab.endUnit) UnlinkWithRoom(s);
  // The handle is the slab number above kUnitBits and the cell's offset in 4-byte units below it.
  return (s << kUnitBits) | unit;
}

// A new slab for class cls, linked first among the class's slabs with room.
uint32_t TvynBlocks::NewSlab(uint32_t cls) {
  const uint32_t cellBytes = ClassBytes(cls);
  const uint32_t minCells = std::max(kMinCellsPerSlab, kFirstSlabBytes / cellBytes);
  const uint32_t maxCells = kMaxSlabBytes / cellBytes;
  // The class's room grows by half at a time: its slack stays within a third.
  const uint32_t cells = std::clamp(FClasses[cls].cells / 2, minCells, maxCells);
  const size_t bytes = size_t{cells} * cellBytes;

  uint32_t s;
  if (!FFreeSlabNos.empty()) {
    s = FFreeSlabNos.back();
  } else {
    // Index 0 is a placeholder, so a real handle never starts with slab 0.
    if (FSlabs.empty()) FSlabs.resize(1);  // slab number 0 is never used: handle 0 is "none"
    s = static_cast<uint32_t>(FSlabs.size());
    if (s >= kMaxSlabs) OutOfMemory();
  }
  // Slab bases are also reachable through pages of kSlabPageMask + 1 pointers, made the first time
  // a number on that page is used.
  uint8_t**& page = FSlabPages[s >> kSlabPageBits];
  if (page == nullptr) {
    page = static_cast<uint8_t**>(std::calloc(kSlabPageMask + 1, sizeof(uint8_t*)));
    if (page == nullptr) OutOfMemory();
    FHeld += (kSlabPageMask + 1) * sizeof(uint8_t*);
  }
  auto* base = static_cast<uint8_t*>(AllocateSlabMemory(bytes, FHeld));
  if (base == nullptr) OutOfMemory();
  // Memory is taken before FSlabs grows, so a failed emplace can give it back. A reused number is
  // popped only after every allocation has succeeded.
  if (s == FSlabs.size()) {
    try {
      FSlabs.emplace_back();
      // Released numbers never outnumber the slabs: Free can push without allocating.
      FFreeSlabNos.reserve(FSlabs.capacity());
    } catch (...) {
      FreeSlabMemory(base, bytes);
      OutOfMemory();
    }
  } else {
    FFreeSlabNos.pop_back();
  }
  // The fresh slab is poisoned whole; Allocate unpoisons only the bytes of each block it hands
  // out.
  VYN_POISON(base, bytes);
  TSlab& slab = FSlabs[s];
  slab = TSlab{};
  slab.base = base;
  slab.cellUnits = cellBytes / 4;
  slab.endUnit = static_cast<uint32_t>(bytes / 4);
  slab.cls = cls;
  page[s & kSlabPageMask] = base;
  FClasses[cls].cells += cells;
  FHeld += bytes;
  LinkWithRoom(s);
  return s;
}

void TvynBlocks::ReleaseSlab(uint32_t s) {
  TSlab& slab = FSlabs[s];
  UnlinkWithRoom(s);
  const size_t bytes = size_t{slab.endUnit} * 4;
  // endUnit / cellUnits is the slab's cell count, the same number NewSlab added to the class.
  FClasses[slab.cls].cells -= slab.endUnit / slab.cellUnits;
  FHeld -= bytes;
  VYN_UNPOISON(slab.base, bytes);
  FreeSlabMemory(slab.base, bytes);
  FSlabPages[s >> kSlabPageBits][s & kSlabPageMask] = nullptr;
  slab = TSlab{};
  FFreeSlabNos.push_back(s);  // within the capacity reserved in NewSlab
}

void TvynBlocks::LinkWithRoom(uint32_t s) {
  TSlab& slab = FSlabs[s];
  TClass& c = FClasses[slab.cls];
  slab.prev = kNone;
  slab.next = c.withRoom;
  if (c.withRoom != kNone) FSlabs[c.withRoom].prev = s;
  c.withRoom = s;
}

void TvynBlocks::UnlinkWithRoom(uint32_t s) {
  TSlab& slab = FSlabs[s];
  TClass& c = FClasses[slab.cls];
  // Here a slab with no prev that is not the list head is treated as not linked, which is where a
  // full slab sits.
  if (slab.prev != kNone)
    FSlabs[slab.prev].next = slab.next;
  else if (c.withRoom == s)
    c.withRoom = slab.next;
  else
    return;  // not linked (a full slab)
  if (slab.next != kNone) FSlabs[slab.next].prev = slab.prev;
  slab.prev = slab.next = kNone;
}

void TvynBlocks::FreeCell(TvynBlockRef ref) {
  const uint32_t s = ref >> kUnitBits;
  TSlab& slab = FSlabs[s];
  const uint32_t unit = ref & kUnitMask;
  // This must be computed before the cell goes back. A full slab is off the with-room list and has
  // to be linked again below.
  const bool wasFull = slab.freeHead == 0 && slab.bumpUnit + slab.cellUnits > slab.endUnit;
  // The last live cell releases the whole slab, so its memory is returned at once.
  if (--slab.live == 0) {
    ReleaseSlab(s);
    return;
  }
  uint8_t* cell = slab.base + size_t{unit} * 4;
  VYN_UNPOISON(cell, 4);  // a block of the class may be shorter than the cell, never than 4
  std::memcpy(cell, &slab.freeHead, 4);
  slab.freeHead = unit + 1;
  // The whole cell is poisoned, link included; AllocateCell unpoisons those 4 bytes before reading
  // them.
  VYN_POISON(cell, size_t{slab.cellUnits} * 4);
  if (wasFull) LinkWithRoom(s);
}

// --- large blocks (under FMutex) ---------------------------------------------------------------

TvynBlockRef TvynBlocks::AllocateLarge(uint32_t length) {
  uint32_t i;
  if (!FFreeLarge.empty()) {
    i = FFreeLarge.back();
  } else {
    i = FNextLarge;
    if (i >= kLargePages << kLargePageBits) OutOfMemory();
  }
  uint8_t**& page = FLargePages[i >> kLargePageBits];
  if (page == nullptr) {
    page = static_cast<uint8_t**>(std::calloc(kLargePageMask + 1, sizeof(uint8_t*)));
    if (page == nullptr) OutOfMemory();
    FHeld += (kLargePageMask + 1) * sizeof(uint8_t*);
  }
  // The reserve covers every index handed out so far, so FreeLarge's push_back never allocates.
  if (FFreeLarge.empty() && FFreeLarge.capacity() <= FNextLarge) {
    // Released indexes never outnumber the indexes handed out: Free can push
    // without allocating.
    try {
      FFreeLarge.reserve(std::max<size_t>(16, 2 * size_t{FNextLarge}));
    } catch (...) {
      OutOfMemory();
    }
  }
  // calloc zeroes the payload; FHeld counts exactly length + 4 for the block, and FreeLarge
  // subtracts the same.
  auto* block = static_cast<uint8_t*>(std::calloc(1, size_t{length} + 4));
  if (block == nullptr) OutOfMemory();
  WriteLength(block, length);
  if (FFreeLarge.empty())
    ++FNextLarge;
  else
    FFreeLarge.pop_back();
  page[i & kLargePageMask] = block;
  FHeld += size_t{length} + 4;
  ++FLive;
  return kLargeBit | i;
}

void TvynBlocks::FreeLarge(TvynBlockRef ref) {
  const uint32_t i = ref & ~kLargeBit;
  uint8_t*& slot = FLargePages[i >> kLargePageBits][i & kLargePageMask];
  FHeld -= size_t{Length(slot)} + 4;
  std::free(slot);
  // Nulling the entry lets the destructor free the whole page without tracking which entries are
  // live.
  slot = nullptr;
  FFreeLarge.push_back(i);
}

}  // namespace vyn
