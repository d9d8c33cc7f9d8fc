// CompareFieldValues: how each field type orders its stored values.
//
// Values are read with memcpy (record slots lie at any offset), never beyond the
// given length: a text without its terminator ends at the value's end.
#include "memtable/compare/vynCompare.h"

#include <algorithm>
#include <cstring>

#include "memtable/compare/vynCollation.h"
#include "memtable/vynString.h"
#include "rtl/Bcd.h"
#include "rtl/Extended.h"
#include "rtl/ValueTypes.h"

namespace vyn {

// Scans only the first Length bytes for a zero byte. For example, bytes "AB\0CD" with Length 5
// give 2.
size_t AnsiLength(TvynValueRef v) {
  const void* end = std::memchr(v.Data, 0, v.Length);
  return end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - v.Data) : v.Length;
}

// Maps the five ignore options one to one onto collator flags. Descending, partial, null and
// locale options do not reach the collator, so they never pick a different cached collator.
uint8_t CollationFlags(TvynifoOptions o) {
  uint8_t flags = 0;
  if (o.Contains(mtifoCaseInsensitive)) flags |= cfIgnoreCase;
  if (o.Contains(mtifoIgnoreNonSpace)) flags |= cfIgnoreNonSpace;
  if (o.Contains(mtifoIgnoreSymbols)) flags |= cfIgnoreSymbols;
  if (o.Contains(mtifoIgnoreKanatype)) flags |= cfIgnoreKanaType;
  if (o.Contains(mtifoIgnoreWidth)) flags |= cfIgnoreWidth;
  return flags;
}

namespace {

using db::TFieldType;

// Copies at most Length bytes into a zero-initialised T, so bytes past a short value stay zero
// instead of being read from beyond the slot.
template <class T>
T Read(TvynValueRef v) {
  T value{};
  std::memcpy(&value, v.Data, std::min<size_t>(sizeof(T), v.Length));
  return value;
}

// Uses only operator<, so two values that are unordered with each other (such as a NaN double
// against any number) give 0.
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Length in code units of a zero-terminated UTF-16 text lying in v.
size_t WideLength(TvynValueRef v) {
  // An odd trailing byte is ignored: Length 7 gives 3 units. A unit counts as the terminator only
  // when both of its bytes are zero.
  const size_t units = v.Length / 2;
  for (size_t i = 0; i < units; ++i)
    if (v.Data[2 * i] == 0 && v.Data[2 * i + 1] == 0) return i;
  return units;
}

// Applies the prefix rule: with mtifoPartial the record's text is cut to the
// key's length, and FullCompare says whether the lengths were equal.
void ApplyPartial(TvynifoOptions o, size_t keyLength, size_t& recordLength, bool& FullCompare) {
  // Without mtifoPartial the record text keeps its full length. Example under mtifoPartial: key
  // "AB" (2) against record "ABCD" (4) sets FullCompare false and cuts the record to 2, so the
  // texts compare equal and CompareRecords stops with 0.
  if (!o.Contains(mtifoPartial)) {
    FullCompare = true;
    return;
  }
  FullCompare = keyLength == recordLength;
  recordLength = std::min(keyLength, recordLength);
}

int CompareAnsiRule(TvynValueRef key, TvynValueRef rec, int32_t LocaleID, TvynifoOptions o,
                    bool& FullCompare) {
  const auto* k = reinterpret_cast<const char*>(key.Data);
  const auto* r = reinterpret_cast<const char*>(rec.Data);
  const size_t kn = AnsiLength(key);
  size_t rn = AnsiLength(rec);
  ApplyPartial(o, kn, rn, FullCompare);
  // With mtifoIgnoreLocale the collator is bypassed. The case-insensitive option chooses
  // CompareAnsiText, otherwise CompareAnsiStr, both given the lengths already cut by the partial
  // rule.
  if (o.Contains(mtifoIgnoreLocale)) {
    return o.Contains(mtifoCaseInsensitive) ? CompareAnsiText(k, kn, r, rn)
                                            : CompareAnsiStr(k, kn, r, rn);
  }
  return CollateAnsi(LocaleID, CollationFlags(o), k, kn, r, rn);
}

// UTF-16 text lies in the slot as little-endian units; read them into aligned
// storage (no heap for short texts).
class WideText {
 public:
  // Up to kInline (128) units are stored in FInline. Longer texts, say 200 units, go to FHeap.
  // FData points at whichever buffer holds the units.
  WideText(TvynValueRef v, size_t units) : FLength(units) {
    char16_t* dest = FInline;
    if (units > kInline) {
      FHeap.resize(units);
      dest = FHeap.data();
    }
    for (size_t i = 0; i < units; ++i)
      dest[i] = char16_t(v.Data[2 * i] | (v.Data[2 * i + 1] << 8));
    FData = dest;
  }
  const char16_t* Data() const { return FData; }
  size_t Length() const { return FLength; }

 private:
  static constexpr size_t kInline = 128;
  char16_t FInline[kInline];
  std::u16string FHeap;
  const char16_t* FData;
  size_t FLength;
};

int CompareWideRule(TvynValueRef key, TvynValueRef rec, int32_t LocaleID, TvynifoOptions o,
                    bool& FullCompare) {
  const size_t kn = WideLength(key);
  size_t rn = WideLength(rec);
  ApplyPartial(o, kn, rn, FullCompare);
  const WideText k(key, kn);
  const WideText r(rec, rn);
  // For UTF-16 text, ignoring the locale still collates, but with identifier 1024, the process's
  // default locale.
  const int32_t locale = o.Contains(mtifoIgnoreLocale) ? 1024 : LocaleID;
  return CollateUtf16(locale, CollationFlags(o), k.Data(), k.Length(), r.Data(), r.Length());
}

// A BCD value as a four-decimal fixed-point number. False when it lies outside
// that range (the caller then compares the exact values).
bool BcdToFixed4(TvynValueRef v, int64_t& out) {
  const rtl::TBcd bcd = Read<rtl::TBcd>(v);
  rtl::Currency c;
  // Both sides must convert for the fast integer path. If either fails, CompareBcd falls back to
  // rtl::BcdCompare on the full values.
  if (!rtl::BCDToCurr(bcd, c)) return false;
  out = c.Value;
  return true;
}

int CompareBcd(TvynValueRef key, TvynValueRef rec) {
  int64_t a = 0;
  int64_t b = 0;
  if (BcdToFixed4(key, a) && BcdToFixed4(rec, b)) return Order(a, b);
  return rtl::BcdCompare(Read<rtl::TBcd>(key), Read<rtl::TBcd>(rec));
}

int CompareSqlTimeStamp(TvynValueRef key, TvynValueRef rec) {
  const auto a = Read<rtl::TSQLTimeStamp>(key);
  const auto b = Read<rtl::TSQLTimeStamp>(rec);
  // Fields are compared from most to least significant, with the first difference deciding. The
  // year is compared as an unsigned 16-bit value.
  if (int r = Order(uint16_t(a.Year), uint16_t(b.Year))) return r;
  if (int r = Order(a.Month, b.Month)) return r;
  if (int r = Order(a.Day, b.Day)) return r;
  if (int r = Order(a.Hour, b.Hour)) return r;
  if (int r = Order(a.Minute, b.Minute)) return r;
  if (int r = Order(a.Second, b.Second)) return r;
  return Order(a.Fractions, b.Fractions);
}

int CompareExtended(TvynValueRef key, TvynValueRef rec) {
  // The 80-bit extended value is 10 bytes. A shorter stored value is padded with zero bytes before
  // conversion to long double.
  uint8_t a[10] = {};
  uint8_t b[10] = {};
  std::memcpy(a, key.Data, std::min<size_t>(10, key.Length));
  std::memcpy(b, rec.Data, std::min<size_t>(10, rec.Length));
  return Order(rtl::Extended80ToLongDouble(a), rtl::Extended80ToLongDouble(b));
}

}  // namespace

int CompareFieldValues(TvynValueRef KeyValue, TvynValueRef RecordValue, TFieldType FieldType,
                       int32_t LocaleID, TvynifoOptions Options, bool& FullCompare) {
  int result = 0;
  // Shortint, Byte, Date and Time are read as 32-bit signed integers, Boolean as a 16-bit value
  // tested for non-zero, and Currency and DateTime as doubles. Guid and OraInterval are ordered as
  // 8-bit text.
  switch (FieldType) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftGuid:
    case db::ftOraInterval:
      result = CompareAnsiRule(KeyValue, RecordValue, LocaleID, Options, FullCompare);
      break;
    case db::ftWideString:
    case db::ftFixedWideChar:
    case db::ftWideMemo:
      result = CompareWideRule(KeyValue, RecordValue, LocaleID, Options, FullCompare);
      break;
    case db::ftSmallint:
      result = Order(Read<int16_t>(KeyValue), Read<int16_t>(RecordValue));
      FullCompare = true;
      break;
    case db::ftWord:
      result = Order(Read<uint16_t>(KeyValue), Read<uint16_t>(RecordValue));
      FullCompare = true;
      break;
    case db::ftBoolean:
      result = Order(Read<uint16_t>(KeyValue) != 0, Read<uint16_t>(RecordValue) != 0);
      FullCompare = true;
      break;
    case db::ftInteger:
    case db::ftAutoInc:
    case db::ftShortint:
    case db::ftByte:
    case db::ftDate:
    case db::ftTime:
      result = Order(Read<int32_t>(KeyValue), Read<int32_t>(RecordValue));
      FullCompare = true;
      break;
    case db::ftLongWord:
      result = Order(Read<uint32_t>(KeyValue), Read<uint32_t>(RecordValue));
      FullCompare = true;
      break;
    case db::ftLargeint:
      result = Order(Read<int64_t>(KeyValue), Read<int64_t>(RecordValue));
      FullCompare = true;
      break;
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftDateTime:
      result = Order(Read<double>(KeyValue), Read<double>(RecordValue));
      FullCompare = true;
      break;
    case db::ftExtended:
      result = CompareExtended(KeyValue, RecordValue);
      FullCompare = true;
      break;
    case db::ftBCD:
    case db::ftFMTBcd:
      result = CompareBcd(KeyValue, RecordValue);
      FullCompare = true;
      break;
    case db::ftTimeStamp:
    case db::ftOraTimeStamp:
      result = CompareSqlTimeStamp(KeyValue, RecordValue);
      FullCompare = true;
      break;
    default:
      // Returns at once for a type not listed, leaving FullCompare as it was and skipping the
      // descending flip.
      return 0;
  }
  // The sign is flipped after the type compare, so every ordered type, texts included, reverses
  // under mtifoDescending.
  if (Options.Contains(mtifoDescending)) result = -result;
  return result;
}

}  // namespace vyn
