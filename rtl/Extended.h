// The 10-byte x87 extended real (little-endian): bytes 0-7 the 64-bit
// significand with an explicit leading bit, bytes 8-9 the 15-bit exponent
// biased by 16383 with the sign in the top bit. 1.0 is
// 00 00 00 00 00 00 00 80 FF 3F.
//
// The double conversions are done bit by bit and do not depend on the host's
// long double; double -> extended is exact. extended -> double rounds to
// nearest, even on ties; values beyond the double range become infinities,
// tiny ones subnormals or zero; NaN stays NaN.
#pragma once

#include <cstdint>

namespace rtl {

void DoubleToExtended80(double value, uint8_t out[10]);
double Extended80ToDouble(const uint8_t in[10]);
// The host's long double (the x87 format on x86-64; elsewhere converted
// through the bit-level routines, with the precision of long double).
void LongDoubleToExtended80(long double value, uint8_t out[10]);
long double Extended80ToLongDouble(const uint8_t in[10]);

}  // namespace rtl
