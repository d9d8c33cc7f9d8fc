// This machine's dependent-access latency: a pointer chase over a random cyclic
// permutation of cache lines, each load's address read by the load before it,
// so no two accesses overlap. Over a buffer that fits the caches it gives a
// cache hit's latency; over one far beyond them, a memory access's (plus a TLB
// miss where the buffer's pages do not fit the TLB; the buffer is advised as
// huge pages, as the engine's record and node slabs are).
//
// Used by the benchmarks to state growth in numbers: an operation that must make
// k dependent accesses into structures larger than the caches takes at least
// k * latency more per record at a large size than at a small one.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

namespace benchlat {

// Nanoseconds per dependent access over a buffer of `bytes` (whole lines).
inline double ChaseNanoseconds(size_t bytes, size_t steps) {
  struct alignas(64) Line {
    Line* next;
  };
  const size_t lines = bytes / sizeof(Line);
  if (lines < 2) return 0;
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t size = (lines * sizeof(Line) + kHuge - 1) / kHuge * kHuge;
  void* memory = std::aligned_alloc(kHuge, size);
  if (memory == nullptr) return 0;
  madvise(memory, size, MADV_HUGEPAGE);
  auto* line = static_cast<Line*>(memory);
  // Sattolo's shuffle: one cycle through every line, in random order.
  std::vector<uint32_t> order(lines);
  for (size_t i = 0; i < lines; ++i) order[i] = static_cast<uint32_t>(i);
  std::mt19937_64 rng(7);
  for (size_t i = lines - 1; i > 0; --i) {
    const size_t j = std::uniform_int_distribution<size_t>(0, i - 1)(rng);
    std::swap(order[i], order[j]);
  }
  for (size_t i = 0; i < lines; ++i) line[i].next = &line[order[i]];
  // One lap untimed: pages mapped, the small buffer brought into the caches.
  Line* p = &line[0];
  for (size_t i = 0; i < lines; ++i) p = p->next;
  // This thread's CPU time: on a shared machine, wall time would count the time
  // other processes hold the core.
  auto now = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  };
  const double t0 = now();
  for (size_t i = 0; i < steps; ++i) p = p->next;
  const double t1 = now();
  // Keeps the chase from being optimised away.
  if (p == nullptr) std::abort();
  std::free(memory);
  return (t1 - t0) / static_cast<double>(steps);
}

struct Latency {
  double cachedNs = 0;  // ~1 MB: a hit in the second-level cache or so
  double memoryNs = 0;  // ~256 MB: beyond every cache (the 1M tables' records are ~150 MB)
};

// The better of three chases per buffer (the machine is shared: the least
// disturbed run is the closest to the hardware's latency).
inline Latency MeasureLatency() {
  Latency l;
  l.cachedNs = l.memoryNs = 1e9;
  for (int round = 0; round < 3; ++round) {
    const double c = ChaseNanoseconds(size_t{1} << 20, size_t{4} << 20);
    const double m = ChaseNanoseconds(size_t{256} << 20, size_t{4} << 20);
    if (c > 0 && c < l.cachedNs) l.cachedNs = c;
    if (m > 0 && m < l.memoryNs) l.memoryNs = m;
  }
  return l;
}

}  // namespace benchlat
