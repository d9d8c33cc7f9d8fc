/*
 * Decides, field by field, whether a value can move between a record slot and the binary stream
 * without going through the field object, and then does that move. PlanDirectField checks the
 * field's class, events, storage and widths, and records a kind, offset, width and size.
 * WriteDirectValue and ReadDirectValue then use that plan for each record. A slot holds a leading
 * byte, which Store sets to 2, followed by the value. Texts and blobs are written through the
 * TvynTextWriter held in TvynDirectSave, together with the table's blocks. A false or Fallback
 * answer leaves the value to the field.
 */
#include "streamformats/vynBinaryDirectValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"
#include "rtl/Exception.h"
#include "streamformats/vynStreamFormat.h"

namespace vyn {

namespace {

// True when the 7-bit bytes mean the same characters in the ANSI code page and
// in the single-byte page that stream texts are decoded with, both ways.
bool AsciiIsPlain() {
  // Checks bytes 1 to 0x7F, leaving out the zero terminator, through all three conversions. Each
  // call rebuilds both strings.
  std::string bytes;
  rtl::String text;
  for (int c = 1; c < 0x80; ++c) {
    bytes.push_back(static_cast<char>(c));
    text.push_back(static_cast<char16_t>(c));
  }
  return rtl::StringToAnsi(text) == bytes && rtl::AnsiToString(bytes) == text &&
         rtl::BlobBytesToText(bytes) == text;
}

template <typename T>
bool Is(const db::TField* field) {
  // Requires the exact class: a class derived from T answers false here, unlike the dynamic_cast
  // used for blobs.
  return typeid(*field) == typeid(T);
}

// The integer and float classes keep a range of their own when MinValue or
// MaxValue is set; those values go through the field, which checks it.
template <typename T>
bool NoOwnRange(const db::TField* field) {
  const auto* f = static_cast<const T*>(field);
  return f->MinValue() == 0 && f->MaxValue() == 0;
}

// Loading is stricter than saving. A load needs ASCII to map to itself and no own range on the
// field, and it never takes wide strings or blobs. ftWideMemo is never treated as a blob.
TvynDirectKind KindOf(const db::TField* field, bool forLoad) {
  switch (field->DataType()) {
    case db::ftString:
      if (!Is<db::TStringField>(field) || static_cast<const db::TStringField*>(field)->FixedChar())
        return TvynDirectKind::None;
      // On save the kind is always Ascii, because WriteAnsi can still refuse a text at write time.
      return !forLoad || AsciiIsPlain() ? TvynDirectKind::Ascii : TvynDirectKind::None;
    case db::ftSmallint:
      if (!Is<db::TSmallintField>(field) || (forLoad && !NoOwnRange<db::TIntegerField>(field)))
        return TvynDirectKind::None;
      return TvynDirectKind::Int16;
    case db::ftWord:
      if (!Is<db::TWordField>(field) || (forLoad && !NoOwnRange<db::TIntegerField>(field)))
        return TvynDirectKind::None;
      return TvynDirectKind::UInt16;
    case db::ftInteger:
      if (!Is<db::TIntegerField>(field) || (forLoad && !NoOwnRange<db::TIntegerField>(field)))
        return TvynDirectKind::None;
      return TvynDirectKind::Int32;
    case db::ftAutoInc:
      if (!Is<db::TAutoIncField>(field) || (forLoad && !NoOwnRange<db::TIntegerField>(field)))
        return TvynDirectKind::None;
      return TvynDirectKind::AutoInc;
    case db::ftBoolean:
      return Is<db::TBooleanField>(field) ? TvynDirectKind::Boolean : TvynDirectKind::None;
    case db::ftFloat:
      if (!Is<db::TFloatField>(field) || (forLoad && !NoOwnRange<db::TFloatField>(field)))
        return TvynDirectKind::None;
      return TvynDirectKind::Float;
    case db::ftLargeint:
      if (!Is<db::TLargeintField>(field) || (forLoad && !NoOwnRange<db::TLargeintField>(field)))
        return TvynDirectKind::None;
      return TvynDirectKind::LargeInt;
    case db::ftWideString:
      return !forLoad && Is<db::TWideStringField>(field) ? TvynDirectKind::Wide
                                                         : TvynDirectKind::None;
    default:
      if (forLoad || field->DataType() == db::ftWideMemo || !IsStreamBlobType(field->DataType()) ||
          dynamic_cast<const db::TBlobField*>(field) == nullptr)
        return TvynDirectKind::None;
      return TvynDirectKind::Blob;
  }
}

// The bytes of the value of this kind in the record (the string's Size + 1).
int NativeWidth(TvynDirectKind kind, int size) {
  switch (kind) {
    // The extra byte is the terminator; for example, a field of Size 20 takes 21 bytes. Boolean
    // values are stored as 2-byte words.
    case TvynDirectKind::Ascii: return size + 1;
    case TvynDirectKind::Int16: case TvynDirectKind::UInt16: case TvynDirectKind::Boolean: return 2;
    case TvynDirectKind::Int32: case TvynDirectKind::AutoInc: return 4;
    case TvynDirectKind::Float: case TvynDirectKind::LargeInt: return 8;
    default: return -1;
  }
}

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(uint8_t* slot, T v) {
  // The value is copied with memcpy, so the slot needs no alignment.
  slot[0] = 2;
  std::memcpy(slot + 1, &v, sizeof v);
}

// The units a wide string field of this Size holds.
size_t WideUnits(int size) { return static_cast<size_t>(std::max(size, 0)); }

bool IsAscii(const uint8_t* p, size_t n) {
  // ORing the bytes together leaves the top bit set if any byte is 0x80 or above. An empty run
  // counts as ASCII.
  uint8_t any = 0;
  for (size_t i = 0; i < n; ++i) any |= p[i];
  return any < 0x80;
}

}  // namespace

TvynDirectField PlanDirectField(TvynCustomMemTable& Table, db::TField* Field, bool ForLoad) {
  TvynDirectField plan;
  // Calculated and lookup fields, fields with no number, and fields beyond the flat record keep
  // the plan untouched.
  if (Field->FieldNo() < 1 || Field->FieldKind() != db::fkData) return plan;
  // On load, a field with OnValidate or OnChange set takes its value through the field, so those
  // handlers run.
  if (ForLoad && (Field->OnValidate || Field->OnChange)) return plan;
  TvynCommon& common = Table.Common();
  if (Field->FieldNo() > common.FlatFieldCount()) return plan;
  const TvynDirectKind kind = KindOf(Field, ForLoad);
  if (kind == TvynDirectKind::None) return plan;
  if (kind == TvynDirectKind::Wide) {
    // Inline (mtpfFast) or in a block of its own (mtpfSmall). The store's own
    // compression of a wide text only drops the units after its terminator
    // (TvynCommon::CompressFieldBuffer), so the block reads as it is; a table
    // with its own decompression event leaves the value to the field.
    plan.Kind = kind;
    plan.Offset = common.GetFieldDataOffset(Field);
    plan.Size = Field->Size();
    // This path returns without setting Width. WriteDirectValue takes the block path when Width is
    // not above zero.
    if (common.IsVarLengthField(Field)) {
      if (common.IsCompressedField(Field) && Table.OnDecompressField) plan.Kind = TvynDirectKind::None;
      return plan;
    }
    const int width = std::min(TvynCommon::GetFieldSize(Field->DataType(), Field->Size()),
                               Field->DataSize());
    // The inline bytes must cover every unit. For example, Size 10 needs a width of at least 20; a
    // smaller width turns the plan back to None.
    if (Field->Size() < 0 || width < 2 * Field->Size()) plan.Kind = TvynDirectKind::None;
    plan.Width = width;
    return plan;
  }
  if (kind == TvynDirectKind::Blob) {
    // Blob values live in blocks, read the way the table's blob stream reads them.
    if (!common.IsVarLengthField(Field) || Table.OnDecompressBlobStream) return plan;
    plan.Kind = kind;
    plan.Offset = common.GetFieldDataOffset(Field);
    return plan;
  }
  if (common.IsVarLengthField(Field)) return plan;
  const int width = TvynCommon::GetFieldSize(Field->DataType(), Field->Size());
  // The record must hold exactly the native value, and the field's buffer too.
  if (width != NativeWidth(kind, Field->Size()) || width != Field->DataSize()) return plan;
  plan.Kind = kind;
  plan.Offset = common.GetFieldDataOffset(Field);
  plan.Width = width;
  plan.Size = Field->Size();
  return plan;
}

// The table's block store, from which wide and blob values are read during one save.
TvynDirectSave::TvynDirectSave(TvynCustomMemTable& Table) : Blocks(Table.Common().Blocks()) {}

bool WriteDirectValue(rtl::TValueWriter& w, const TvynDirectField& plan, const uint8_t* slot,
                      TvynDirectSave& save) {
  const uint8_t* value = slot + 1;
  switch (plan.Kind) {
    case TvynDirectKind::Ascii: {
      // n is at most Size, so the terminator byte is never read as text. When WriteAnsi answers
      // false, nothing has been written and the caller falls back to the field.
      const size_t n = strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(plan.Size));
      return save.Texts.WriteAnsi(w, value, n);
    }
    case TvynDirectKind::Wide: {
      if (plan.Width > 0) {
        save.Texts.WriteWide(w, value, static_cast<size_t>(plan.Width), WideUnits(plan.Size));
        return true;
      }
      // A value in a block; a slot without one shares an older version's block.
      const TvynBlockRef ref = TvynCommon::SlotBlock(slot);
      // A zero reference means the slot has no block of its own, so the field writes the value.
      if (ref == 0) return false;
      const uint8_t* block = save.Blocks.Get(ref);
      // A reference whose block is not found is written as the empty text.
      if (block == nullptr) save.Texts.WriteWide(w, nullptr, 0, 0);
      else
        save.Texts.WriteWide(w, TvynBlocks::Bytes(block), TvynBlocks::Length(block),
                             WideUnits(plan.Size));
      return true;
    }
    case TvynDirectKind::Blob: {
      const TvynBlockRef ref = TvynCommon::SlotBlock(slot);
      if (ref == 0) return false;
      const uint8_t* block = save.Blocks.Get(ref);
      if (block == nullptr) {
        save.Texts.WriteBlob(w, nullptr, 0);
        return true;
      }
      save.Texts.WriteBlob(w, TvynBlocks::Bytes(block), TvynBlocks::Length(block));
      return true;
    }
    case TvynDirectKind::Int16: w.WriteInteger(Load<int16_t>(value)); return true;
    case TvynDirectKind::UInt16: w.WriteInteger(Load<uint16_t>(value)); return true;
    case TvynDirectKind::Int32: case TvynDirectKind::AutoInc:
      w.WriteInteger(Load<int32_t>(value));
      return true;
    // Any nonzero stored word is written as true.
    case TvynDirectKind::Boolean: w.WriteBoolean(Load<int16_t>(value) != 0); return true;
    case TvynDirectKind::Float: w.WriteFloat(Load<double>(value)); return true;
    case TvynDirectKind::LargeInt:
      w.WriteExtended(static_cast<long double>(Load<int64_t>(value)));
      return true;
    default:
      return false;
  }
}

TvynDirectRead ReadDirectValue(rtl::TValueReader& r, const TvynDirectField& plan, uint8_t* slot,
                               int32_t& number, rtl::String& text, int& textLength,
                               std::string& scratch) {
  switch (plan.Kind) {
    case TvynDirectKind::Ascii: {
      // Wide and UTF-8 tags return Fallback before ReadValue is called, so the reader is left at
      // the value's tag for the field to read.
      const rtl::TValueType tag = r.NextValue();
      if (tag != rtl::vaString && tag != rtl::vaLString) return TvynDirectRead::Fallback;
      r.ReadValue();
      int64_t n;
      if (tag == rtl::vaString) {
        n = r.ReadByte();
      } else {
        uint8_t le[4];
        r.Read(le, 4);
        // The 4-byte little-endian length is read as signed, and a negative length fails. The
        // check against Remaining that follows comes before the resize, so a corrupt length throws
        // instead of allocating.
        n = static_cast<int32_t>(le[0] | (le[1] << 8) | (le[2] << 16) |
                                 (static_cast<uint32_t>(le[3]) << 24));
        if (n < 0) throw rtl::EReadError(rtl::SReadError);
      }
      if (n > r.Remaining()) throw rtl::EReadError(rtl::SReadError);
      scratch.resize(static_cast<size_t>(n));
      r.Read(scratch.data(), n);
      textLength = static_cast<int>(n);
      const auto* bytes = reinterpret_cast<const uint8_t*>(scratch.data());
      // Text with a byte above 0x7F is decoded through the blob page and handed back as Text.
      // textLength keeps the stored byte count.
      if (!IsAscii(bytes, scratch.size())) {
        text = rtl::BlobBytesToText(scratch);
        return TvynDirectRead::Text;
      }
      // The field cuts a text to Size bytes and keeps it zero-terminated.
      const size_t keep = std::min(scratch.size(), static_cast<size_t>(plan.Size));
      slot[0] = 2;
      std::memcpy(slot + 1, bytes, keep);
      std::memset(slot + 1 + keep, 0, static_cast<size_t>(plan.Width) - keep);
      return TvynDirectRead::Stored;
    }
    case TvynDirectKind::Int16: case TvynDirectKind::UInt16: {
      const int32_t v = r.ReadInteger();
      // A value out of range, such as 70000 for Int16, is handed back as Number and is not stored,
      // so the field deals with it.
      const bool fits = plan.Kind == TvynDirectKind::Int16 ? v >= INT16_MIN && v <= INT16_MAX
                                                            : v >= 0 && v <= UINT16_MAX;
      if (!fits) {
        number = v;
        return TvynDirectRead::Number;
      }
      if (plan.Kind == TvynDirectKind::Int16) Store(slot, static_cast<int16_t>(v));
      else Store(slot, static_cast<uint16_t>(v));
      return TvynDirectRead::Stored;
    }
    case TvynDirectKind::Int32: case TvynDirectKind::AutoInc:
      Store(slot, r.ReadInteger());
      return TvynDirectRead::Stored;
    case TvynDirectKind::Boolean:
      Store(slot, static_cast<int16_t>(r.ReadBoolean() ? 1 : 0));
      return TvynDirectRead::Stored;
    case TvynDirectKind::Float:
      // The extended value is narrowed to double, which is the width of the record's Float slot.
      Store(slot, static_cast<double>(r.ReadExtended()));
      return TvynDirectRead::Stored;
    case TvynDirectKind::LargeInt:
      Store(slot, ExactInt64(r.ReadExtended()));
      return TvynDirectRead::Stored;
    default:
      return TvynDirectRead::Fallback;
  }
}

int64_t ExactInt64(long double v) {
  // The range is from -2^63 inclusive to 2^63 exclusive, so every accepted value fits int64_t. NaN
  // and infinities throw, and so does any value outside that range.
  if (!std::isfinite(v) || v < -9223372036854775808.0L || v >= 9223372036854775808.0L)
    throw rtl::EReadError(rtl::SInvalidPropertyValue);
  // nearbyintl rounds a fractional value under the current rounding mode and does not raise an
  // inexact exception.
  return static_cast<int64_t>(std::nearbyintl(v));
}

}  // namespace vyn
