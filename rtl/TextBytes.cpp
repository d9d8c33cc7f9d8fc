#include "rtl/TextBytes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "rtl/CodePage.h"

namespace rtl {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
// A word's first byte is its lowest (the 7-bit run below counts on it).
static_assert(std::endian::native == std::endian::little);

// What may follow a lead byte in well-formed UTF-8: how many continuation
// bytes (0: the byte cannot start a character of more than one byte), and
// the range the first of them must lie in, which excludes overlong forms
// (E0, F0), encoded surrogates (ED) and code points past U+10FFFF (F4).
struct TLead {
  uint8_t Extra = 0;
  uint8_t Low = 0x80;
  uint8_t High = 0xBF;
};

struct TLeadTable {
  TLead Lead[256];
  constexpr TLeadTable() {
    for (int b = 0xC2; b <= 0xDF; ++b) Lead[b].Extra = 1;
    for (int b = 0xE0; b <= 0xEF; ++b) Lead[b].Extra = 2;
    for (int b = 0xF0; b <= 0xF4; ++b) Lead[b].Extra = 3;
    Lead[0xE0].Low = 0xA0;
    Lead[0xED].High = 0x9F;
    Lead[0xF0].Low = 0x90;
    Lead[0xF4].High = 0x8F;
  }
};

constexpr TLeadTable kLeads;

}  // namespace

bool IsAsciiBytes(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  uint64_t any = 0;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    any |= word;
  }
  for (; i < n; ++i) any |= p[i];
  return (any & kHighBits) == 0;
}

int64_t WellFormedUtf8Units(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  if (n < 8) {
    // A short text is most often 7-bit: one look at every byte decides that.
    unsigned any = 0;
    for (size_t k = 0; k < n; ++k) any |= p[k];
    if (any < 0x80) return static_cast<int64_t>(n);
  }
  size_t i = 0;
  int64_t units = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b >= 0x80) {
      const TLead& lead = kLeads.Lead[b];
      if (lead.Extra == 0 || n - i <= lead.Extra) return -1;
      const unsigned char second = p[i + 1];
      if (second < lead.Low || second > lead.High) return -1;
      if (lead.Extra >= 2 && (p[i + 2] & 0xC0) != 0x80) return -1;
      if (lead.Extra == 3 && (p[i + 3] & 0xC0) != 0x80) return -1;
      i += lead.Extra + 1u;
      units += lead.Extra == 3 ? 2 : 1;  // past U+FFFF: a surrogate pair
      continue;
    }
    // 7-bit bytes, a word at a time up to the first byte that is not. Fewer
    // than eight bytes left: the text's last word, the bytes already passed
    // shifted out (zeros come in, which count as 7-bit and are not counted).
    const size_t rest = n - i;
    if (rest < 8 && n < 8) {
      ++i;
      ++units;
      continue;
    }
    uint64_t word;
    if (rest >= 8) {
      std::memcpy(&word, p + i, 8);
    } else {
      std::memcpy(&word, p + n - 8, 8);
      word >>= 8 * (8 - rest);
    }
    const uint64_t high = word & kHighBits;
    const size_t ascii =
        high == 0 ? std::min<size_t>(rest, 8) : static_cast<size_t>(std::countr_zero(high)) / 8;
    i += ascii;
    units += static_cast<int64_t>(ascii);
  }
  return units;
}

bool IsWellFormedUtf8(std::string_view s) { return WellFormedUtf8Units(s) >= 0; }

bool AnsiMapsAsciiToItself() {
  std::string bytes;
  String units;
  for (int c = 1; c < 0x80; ++c) {
    bytes.push_back(static_cast<char>(c));
    units.push_back(static_cast<char16_t>(c));
  }
  return AnsiToString(bytes) == units;
}

}  // namespace rtl
