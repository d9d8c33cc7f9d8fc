// Reading a field's value into its printable form.
#include "tools/vyn/Cells.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "rtl/Bcd.h"
#include "rtl/Currency.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"

namespace vyncli {

namespace {

using namespace db;

// NaN and infinities are handled first so they get these spellings; to_chars with no format gives
// the shortest text that reads back to the same double, and 64 bytes is ample for it.
std::string ShortestDouble(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// Zero-padded year, month and day, for example 2026-12-16.
std::string DatePart(rtl::TDateTime dt) {
  uint16_t y, m, d;
  rtl::DecodeDate(dt, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", y, m, d);
  return buf;
}

std::string TimePart(rtl::TDateTime dt) {
  uint16_t h, mi, s, ms;
  rtl::DecodeTime(dt, h, mi, s, ms);
  char buf[24];
  // Milliseconds appear only when non-zero: 13:45:07 but 13:45:07.250.
  if (ms != 0) std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", h, mi, s, ms);
  else std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", h, mi, s);
  return buf;
}

// Invariant decimal text ("." as separator, no grouping), trailing zeros of the
// fraction dropped.
std::string Decimal(const rtl::String& text) {
  std::string s = rtl::ToUtf8(text);
  // Zeros are stripped only when there is a fractional part, so "100" stays; "12.500" becomes
  // "12.5" and "3.000" becomes "3", the dot going with its last digit.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

TCell Cell(TCell::TKind kind, std::string value) { return TCell{kind, std::move(value)}; }

}  // namespace

TCell ReadCell(const TField& f) {
  // Null is tested before the type, so a null field of any type never has its value read.
  if (f.IsNull()) return {};
  switch (f.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftLongWord: case ftShortint: case ftByte:
      return Cell(TCell::Number, std::to_string(f.AsLargeInt()));
    case ftFloat: case ftExtended: {
      const double v = f.AsFloat();
      // A non-finite float becomes Text, since its spelling is not decimal text.
      return Cell(std::isfinite(v) ? TCell::Number : TCell::Text, ShortestDouble(v));
    }
    case ftCurrency:
      return Cell(TCell::Number,
                  Decimal(rtl::CurrToStr(f.AsCurrency(), rtl::TFormatSettings::Invariant())));
    case ftBCD: case ftFMTBcd:
      return Cell(TCell::Number,
                  Decimal(rtl::BcdToStr(f.AsBCD(), rtl::TFormatSettings::Invariant())));
    case ftBoolean:
      return Cell(TCell::Boolean, f.AsBoolean() ? "true" : "false");
    case ftDate:
      return Cell(TCell::Text, DatePart(f.AsDateTime()));
    case ftTime:
      return Cell(TCell::Text, TimePart(f.AsDateTime()));
    // Both halves come from one read of the value, joined with "T".
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: {
      const rtl::TDateTime dt = f.AsDateTime();
      return Cell(TCell::Text, DatePart(dt) + "T" + TimePart(dt));
    }
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: {
      std::vector<uint8_t> b = f.AsBytes();
      return Cell(TCell::Bytes, std::string(b.begin(), b.end()));
    }
    // Any type not listed, known or not, falls back to the field's string form.
    default:  // strings, memos, GUIDs and the rest: their text
      return Cell(TCell::Text, rtl::ToUtf8(f.AsString()));
  }
}

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Reserves the exact output size: every started group of three bytes gives four characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each full three-byte group packs into 24 bits and gives four 6-bit digits.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  // One or two bytes remain. One byte 0x4D gives n = 0x4D0000, so digits 19 and 16, "TQ", then
  // "==". Two bytes give three digits and one "=".
  if (const size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vyncli
