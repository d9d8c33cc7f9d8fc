// TvynKeyPrefix: see vynKeyPrefix.h for the contract. Each encoding mirrors the
// rule CompareFieldValues applies to the same type and options.
#include "memtable/compare/vynKeyPrefix.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "dataset/Field.h"
#include "memtable/compare/vynCollation.h"
#include "memtable/compare/vynCompare.h"
#include "memtable/compare/vynFieldList.h"
#include "memtable/store/vynBlocks.h"
#include "memtable/store/vynCommon.h"
#include "memtable/vynString.h"

namespace vyn {
namespace {

constexpr uint64_t kSignBit = uint64_t(1) << 63;
constexpr uint64_t kNullPrefix = ~uint64_t(0);

// As CompareFieldValues reads a value: at most `width` bytes into a zeroed T.
template <class T>
T ReadValue(const uint8_t* p, size_t width) {
  T value{};
  std::memcpy(&value, p, std::min(sizeof value, width));
  return value;
}

}  // namespace

TvynKeyPrefix::TInputs TvynKeyPrefix::ReadInputs(const TvynCommon& common,
                                                 const TvynFieldList& list) {
  TInputs in;
  in.Read = true;
  in.LocaleID = common.LocaleID();
  if (list.Count() == 0) return in;
  in.Empty = false;
  in.Field = list.Fields(0);
  in.Options = list.Options(0);
  in.Offset = list.FieldOfs(0);
  if (in.Field != nullptr) {
    in.FieldNo = in.Field->FieldNo();
    in.Type = in.Field->DataType();
    in.Size = in.Field->Size();
    in.Compressed = common.IsCompressedField(in.Field);
    in.VarLength = common.IsVarLengthField(in.Field);
  }
  // The table whose handlers CompareRecords would consult.
  in.Table = CompareEventOwner(list.FieldTable(0), common);
  in.Handlers = in.Table != nullptr && in.Table->HasCompareHandlers();
  return in;
}

// ReadInputs(common, list) == FInputs, read in the same way but left at the
// first difference (this runs on every search).
bool TvynKeyPrefix::SetUpFor(const TvynCommon& common, const TvynFieldList& list) const {
  const TInputs& in = FInputs;
  if (!in.Read || common.LocaleID() != in.LocaleID) return false;
  if (list.Count() == 0) return in.Empty;
  const db::TField* field = list.Fields(0);
  if (in.Empty || field != in.Field || list.Options(0) != in.Options ||
      list.FieldOfs(0) != in.Offset)
    return false;
  if (field != nullptr && (field->FieldNo() != in.FieldNo || field->DataType() != in.Type ||
                           field->Size() != in.Size ||
                           common.IsCompressedField(field) != in.Compressed ||
                           common.IsVarLengthField(field) != in.VarLength))
    return false;
  const TvynFieldOwner* table = CompareEventOwner(list.FieldTable(0), common);
  if (table != in.Table) return false;
  return (table != nullptr && table->HasCompareHandlers()) == in.Handlers;
}

bool TvynKeyPrefix::operator==(const TvynKeyPrefix& other) const {
  return FKind == other.FKind && FDescending == other.FDescending &&
         FCollationFlags == other.FCollationFlags && FFoldCase == other.FFoldCase &&
         FOffset == other.FOffset && FLocaleID == other.FLocaleID && FType == other.FType &&
         FOptions == other.FOptions && FField == other.FField && FWidth == other.FWidth &&
         FVarLength == other.FVarLength;
}

void TvynKeyPrefix::Setup(const TvynCommon& common, const TvynFieldList& list) {
  *this = TvynKeyPrefix();
  // Everything below is decided by these reads alone (SetUpFor relies on it).
  FInputs = ReadInputs(common, list);
  const TInputs& in = FInputs;
  if (in.Empty) return;
  const db::TField* field = in.Field;
  const TvynifoOptions o = in.Options;
  const int ofs = in.Offset;
  if (field == nullptr || ofs < 0 || in.FieldNo < 1) return;
  if (o.Contains(mtifoPartial) || o.Contains(mtifoIgnoreNull)) return;
  if (in.Compressed) return;
  if (in.Handlers) return;

  TKind kind = kNone;
  switch (in.Type) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftGuid:
    case db::ftOraInterval:
      kind = o.Contains(mtifoIgnoreLocale) ? kOrdinalAnsi : kCollatedAnsi;
      break;
    case db::ftWideString:
    case db::ftFixedWideChar:
    case db::ftWideMemo:
      kind = kCollatedWide;
      break;
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftAutoInc:
    case db::ftShortint:
    case db::ftByte:
    case db::ftDate:
    case db::ftTime:
    case db::ftLargeint:
      kind = kSigned;
      break;
    case db::ftWord:
    case db::ftBoolean:
    case db::ftLongWord:
      kind = kUnsigned;
      break;
    default:
      return;  // floating point (NaN equals everything), BCD, time stamps: not summarised
  }
  FKind = kind;
  FDescending = o.Contains(mtifoDescending);
  FCollationFlags = CollationFlags(o);
  FFoldCase = o.Contains(mtifoCaseInsensitive);
  FOffset = ofs;
  FLocaleID = kind == kCollatedWide && o.Contains(mtifoIgnoreLocale) ? 1024 : in.LocaleID;
  FType = in.Type;
  FOptions = o;
  FField = field;
  FWidth = static_cast<size_t>(TvynCommon::GetFieldSize(in.Type, in.Size));
  FVarLength = in.VarLength;
}

bool TvynKeyPrefix::Covers(const TvynFieldList& list) const {
  return FKind != kNone && list.Count() > 0 && list.Fields(0) == FField &&
         list.FieldOfs(0) == FOffset && list.Options(0) == FOptions;
}

uint64_t TvynKeyPrefix::Of(TvynCommon& common, PvynRecord record) const {
  const uint8_t* slot = record->Data + FOffset;
  const uint64_t value = slot[0] == 0 ? kNullPrefix : ValueOf(common, record, slot);
  return FDescending ? ~value : value;
}

TvynValueRef TvynKeyPrefix::TextOf(TvynCommon& common, PvynRecord record,
                                   const uint8_t* slot) const {
  if (!FVarLength) return TvynValueRef{slot + 1, static_cast<uint32_t>(FWidth)};
  const uint8_t* block = common.ResolveVarBlock(record, FField);
  if (block == nullptr) return TvynValueRef{slot + 1, 0};
  return TvynValueRef{TvynBlocks::Bytes(block), static_cast<uint32_t>(TvynBlocks::Length(block))};
}

uint64_t TvynKeyPrefix::ValueOf(TvynCommon& common, PvynRecord record, const uint8_t* slot) const {
  const size_t width = FWidth;
  switch (FKind) {
    case kSigned: {
      int64_t v = 0;
      switch (FType) {
        case db::ftSmallint: v = ReadValue<int16_t>(slot + 1, width); break;
        case db::ftLargeint: v = ReadValue<int64_t>(slot + 1, width); break;
        default: v = ReadValue<int32_t>(slot + 1, width); break;
      }
      return static_cast<uint64_t>(v) ^ kSignBit;
    }
    case kUnsigned:
      switch (FType) {
        case db::ftWord: return ReadValue<uint16_t>(slot + 1, width);
        case db::ftBoolean: return ReadValue<uint16_t>(slot + 1, width) != 0 ? 1 : 0;
        default: return ReadValue<uint32_t>(slot + 1, width);
      }
    default:
      break;
  }
  // Texts: inline or in their block, as CompareRecords reads them.
  const TvynValueRef value = TextOf(common, record, slot);
  const uint8_t* bytes = value.Data;
  size_t size = value.Length;
  if (FKind == kCollatedWide) {
    size_t units = size / 2;
    char16_t inlineText[128];
    std::u16string heap;
    char16_t* text = inlineText;
    if (units > 128) {
      heap.resize(units);
      text = heap.data();
    }
    for (size_t i = 0; i < units; ++i) {
      text[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      if (text[i] == 0) {
        units = i;
        break;
      }
    }
    if (FCollator == nullptr) FCollator = FindCollator(FLocaleID, FCollationFlags);
    return CollationPrefixUtf16(FCollator, text, units);
  }
  if (FKind == kCollatedAnsi) {
    // The text ends at its first zero byte (AnsiLength), found only if needed.
    if (FCollator == nullptr) FCollator = FindCollator(FLocaleID, FCollationFlags);
    return CollationPrefixAnsiUpToZero(FCollator, reinterpret_cast<const char*>(bytes), size);
  }
  const size_t length = AnsiLength(value);
  // Code-unit order of the UTF-16 conversion (CompareAnsiStr / CompareAnsiText).
  const TvynUtf16Text u(reinterpret_cast<const char*>(bytes), length);
  uint64_t value16 = 0;
  for (size_t i = 0; i < 4; ++i) {
    char16_t c = i < u.Length() ? u.Data()[i] : 0;
    if (FFoldCase && c >= u'a' && c <= u'z') c = char16_t(c - 32);
    value16 = (value16 << 16) | c;
  }
  return value16;
}

// Integers are summarised whole, so one summary is one value, except that the
// null summary is also a 64-bit integer's largest value (smallest, descending).
bool TvynKeyPrefix::Exact(uint64_t prefix) const {
  return (FKind == kSigned || FKind == kUnsigned) && prefix != (FDescending ? 0 : kNullPrefix);
}

bool TvynKeyPrefix::SameValue(TvynCommon& common, PvynRecord key, PvynRecord record) const {
  const uint8_t* keySlot = key->Data + FOffset;
  const uint8_t* recordSlot = record->Data + FOffset;
  const bool keyNull = keySlot[0] == 0;
  if (keyNull || recordSlot[0] == 0) return keyNull && recordSlot[0] == 0;
  switch (FKind) {
    case kSigned:
    case kUnsigned:
      return std::memcmp(keySlot + 1, recordSlot + 1, FWidth) == 0;
    case kCollatedWide: {
      // Up to the first zero unit, as the comparison reads the texts.
      const TvynValueRef a = TextOf(common, key, keySlot);
      const TvynValueRef b = TextOf(common, record, recordSlot);
      const size_t units = std::min(a.Length, b.Length) / 2;
      for (size_t i = 0; i < units; ++i) {
        const uint8_t* x = a.Data + 2 * i;
        const uint8_t* y = b.Data + 2 * i;
        if (x[0] != y[0] || x[1] != y[1]) return false;
        if (x[0] == 0 && x[1] == 0) return true;
      }
      // Both end here (no terminator left in either) or one goes on.
      return a.Length / 2 == b.Length / 2;
    }
    default: {
      // Up to the first zero byte, as the comparison reads the texts.
      const TvynValueRef a = TextOf(common, key, keySlot);
      const TvynValueRef b = TextOf(common, record, recordSlot);
      const size_t n = std::min(a.Length, b.Length);
      size_t i = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the lowest zero byte of the key's word (the
        // lowest bit the zero-byte test sets is exact) ends the text there.
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHighs = 0x8080808080808080ull;
        for (; i + 8 <= n; i += 8) {
          uint64_t x = 0;
          uint64_t y = 0;
          std::memcpy(&x, a.Data + i, 8);
          std::memcpy(&y, b.Data + i, 8);
          const uint64_t zero = (x - kOnes) & ~x & kHighs;
          const uint64_t diff = x ^ y;
          if (zero != 0) {
            const uint64_t lowest = zero & (~zero + 1);
            return (diff & ((lowest << 1) - 1)) == 0;
          }
          if (diff != 0) return false;
        }
      }
      for (; i < n; ++i) {
        if (a.Data[i] != b.Data[i]) return false;
        if (a.Data[i] == 0) return true;
      }
      // No terminator met: equal when neither goes on past n.
      return (a.Length == n || a.Data[n] == 0) && (b.Length == n || b.Data[n] == 0);
    }
  }
}

}  // namespace vyn
