// Plain value types with the platform's layouts.
//
// These are the in-memory shapes that field buffers, record layouts and the binary
// snapshot format depend on; their sizes are checked below and must never change.
// Conversions live beside them: DateTime.h, Currency.h, Bcd.h, Extended.h.
#pragma once

#include <cstdint>

namespace rtl {

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// Milliseconds since midnight and days since 1 January 0001 (that day is 1).
struct TTimeStamp {
  int32_t Time;
  int32_t Date;
};

struct TSQLTimeStamp {
  int16_t Year;
  uint16_t Month;
  uint16_t Day;
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
  uint32_t Fractions;  // milliseconds
};

// Packed decimal: Precision digits, two per byte of Fraction, most significant
// first; bit 7 of SignSpecialPlaces is the sign, bit 6 "special", bits 0-5 the
// number of digits after the decimal point.
struct TBcd {
  uint8_t Precision;
  uint8_t SignSpecialPlaces;
  uint8_t Fraction[32];
};

// A fixed-point number with four decimal places: Value is the number times 10000.
struct Currency {
  int64_t Value = 0;
  static constexpr Currency FromRaw(int64_t raw) { Currency c; c.Value = raw; return c; }
  constexpr bool operator==(const Currency&) const = default;
  constexpr auto operator<=>(const Currency&) const = default;
};

static_assert(sizeof(TTimeStamp) == 8);
static_assert(sizeof(TSQLTimeStamp) == 16);
static_assert(sizeof(TBcd) == 34);
static_assert(sizeof(Currency) == 8);

}  // namespace rtl
