/*
 * Serves every random function from one mt19937_64 engine, created on first use; each call holds
 * the engine's mutex for its single draw or reseed. Randomize reseeds from four random_device
 * words through a seed_seq. RandSeed seeds from one fixed value, so the same seed repeats the
 * sequence.
 */
#include "rtl/Random.h"

#include <mutex>
#include <random>

namespace rtl {

namespace {

struct TRandomSource {
  std::mutex Mutex;
  std::mt19937_64 Engine;

  TRandomSource() { Seed(); }
  void Seed() {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    Engine.seed(seq);
  }
};

TRandomSource& Source() {
  static TRandomSource source;  // thread-safe initialisation
  return source;
}

}  // namespace

int32_t Random(int32_t ARange) {
  if (ARange <= 0) return 0;
  TRandomSource& s = Source();
  std::lock_guard<std::mutex> guard(s.Mutex);
  return std::uniform_int_distribution<int32_t>(0, ARange - 1)(s.Engine);
}

double RandomFloat() {
  TRandomSource& s = Source();
  std::lock_guard<std::mutex> guard(s.Mutex);
  // 53 random bits: every value a multiple of 2^-53 in [0, 1).
  return static_cast<double>(s.Engine() >> 11) * 0x1.0p-53;
}

int32_t RandomInt32() {
  TRandomSource& s = Source();
  std::lock_guard<std::mutex> guard(s.Mutex);
  // Keeps the top 32 bits of the 64-bit draw and reinterprets them as signed, so 0xFFFFFFFF
  // becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(s.Engine() >> 32));
}

void Randomize() {
  TRandomSource& s = Source();
  std::lock_guard<std::mutex> guard(s.Mutex);
  s.Seed();
}

void RandSeed(uint64_t Seed) {
  TRandomSource& s = Source();
  std::lock_guard<std::mutex> guard(s.Mutex);
  s.Engine.seed(Seed);
}

}  // namespace rtl
