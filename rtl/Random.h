// The process-wide source of random numbers (data generations of record
// stores, and anything else that needs a number nobody can predict).
//
// One generator (a 64-bit Mersenne twister) behind a mutex: every function may
// be called from any thread. It is seeded from the system's entropy source on
// first use, so two runs draw different numbers; RandSeed makes the sequence
// repeatable for tests.
#pragma once

#include <cstdint>

namespace rtl {

// A number in 0 .. ARange-1; 0 when ARange <= 0 (the platform's rule).
int32_t Random(int32_t ARange);
// A number in [0, 1).
double RandomFloat();
// Any signed 32-bit value, every value equally likely.
int32_t RandomInt32();
// Reseeds from the system's entropy source.
void Randomize();
// Restarts the generator from a fixed seed: the same seed gives the same
// sequence of numbers.
void RandSeed(uint64_t Seed);

}  // namespace rtl
