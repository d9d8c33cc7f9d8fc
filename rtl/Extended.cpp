// Bit-level conversions between IEEE double and the 80-bit x87 extended real.
#include "rtl/Extended.h"

#include <cfloat>
#include <cstring>

namespace rtl {
namespace {

void Store(uint64_t significand, uint16_t signExp, uint8_t out[10]) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
  out[8] = static_cast<uint8_t>(signExp);
  out[9] = static_cast<uint8_t>(signExp >> 8);
}

}  // namespace

void DoubleToExtended80(double value, uint8_t out[10]) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  if (exp == 0x7FF) {  // infinity or NaN; a NaN keeps its payload and stays quiet/signalling
    Store((uint64_t{1} << 63) | (frac << 11), static_cast<uint16_t>(sign | 0x7FFF), out);
    return;
  }
  if (exp == 0) {
    if (frac == 0) {
      Store(0, sign, out);
      return;
    }
    // Subnormal double: normalise; extended's wider exponent holds it exactly.
    int e = 1 - 1023;
    while (!(frac & (uint64_t{1} << 52))) {
      frac <<= 1;
      --e;
    }
    Store(frac << 11, static_cast<uint16_t>(sign | (e + 16383)), out);
    return;
  }
  Store((uint64_t{1} << 63) | (frac << 11), static_cast<uint16_t>(sign | (exp - 1023 + 16383)), out);
}

double Extended80ToDouble(const uint8_t in[10]) {
  uint64_t m = 0;
  for (int i = 7; i >= 0; --i) m = (m << 8) | in[i];
  const uint16_t se = static_cast<uint16_t>(in[8] | (in[9] << 8));
  const bool negative = (se & 0x8000) != 0;
  const int exp = se & 0x7FFF;
  uint64_t bits = negative ? (uint64_t{1} << 63) : 0;
  if (exp == 0x7FFF) {
    const uint64_t payload = (m << 1) >> 12;  // drop the explicit bit, keep 52 bits
    if ((m << 1) == 0) bits |= uint64_t{0x7FF} << 52;  // infinity
    else bits |= (uint64_t{0x7FF} << 52) | (payload ? payload : (uint64_t{1} << 51));
    double r;
    std::memcpy(&r, &bits, 8);
    return r;
  }
  if (m == 0) {
    double r;
    std::memcpy(&r, &bits, 8);
    return r;
  }
  // Normalise (the explicit bit may be clear in denormal or unnormal encodings).
  int e = (exp == 0 ? 1 : exp) - 16383;
  while (!(m & (uint64_t{1} << 63))) {
    m <<= 1;
    --e;
  }
  // Value = m * 2^(e - 63), m in [2^63, 2^64).
  int shift;  // bits of m to drop
  int biased = e + 1023;
  if (biased >= 1) {
    shift = 11;
  } else {
    shift = 11 + (1 - biased);  // subnormal result
    biased = 0;
  }
  uint64_t kept;
  if (shift >= 64) {
    kept = 0;
    // Only a value above half the smallest subnormal rounds up.
    const bool up = shift == 64 && m > (uint64_t{1} << 63);
    kept = up ? 1 : 0;
  } else {
    kept = m >> shift;
    const uint64_t rest = m & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;
  }
  if (biased == 0) {
    // kept is the subnormal significand; rounding may carry into the normal range,
    // which the bit layout handles by itself.
    bits |= kept;
  } else {
    if (kept >> 53) {  // rounding carried out of the significand
      kept >>= 1;
      ++biased;
    }
    if (biased >= 0x7FF) {
      bits |= uint64_t{0x7FF} << 52;  // overflow: infinity
    } else {
      bits |= (static_cast<uint64_t>(biased) << 52) | (kept & ((uint64_t{1} << 52) - 1));
    }
  }
  double r;
  std::memcpy(&r, &bits, 8);
  return r;
}

#if defined(__x86_64__) || defined(__i386__)
static_assert(LDBL_MANT_DIG == 64, "long double is expected to be the x87 extended real");

void LongDoubleToExtended80(long double value, uint8_t out[10]) { std::memcpy(out, &value, 10); }

long double Extended80ToLongDouble(const uint8_t in[10]) {
  long double r = 0;
  std::memcpy(&r, in, 10);  // bytes 10.. of the object are padding
  return r;
}
#else
void LongDoubleToExtended80(long double value, uint8_t out[10]) {
  DoubleToExtended80(static_cast<double>(value), out);
}
long double Extended80ToLongDouble(const uint8_t in[10]) { return Extended80ToDouble(in); }
#endif

}  // namespace rtl
