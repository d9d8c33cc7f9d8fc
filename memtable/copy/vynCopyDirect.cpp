// Shortcuts of the record-copy loop (see vynCopyDirect.h).
#include "memtable/copy/vynCopyDirect.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "memtable/copy/vynCopyFields.h"
#include "rtl/CodePage.h"
#include "rtl/Utf.h"

namespace vyn {

TvynDirectCopy DirectCopyFor(const db::TField* s, const db::TField* d, bool wideStringAsUtf8) {
  const db::TFieldType st = s->DataType();
  const db::TFieldType dt = d->DataType();
  // Rules 2 and 4 come first and want the field's own text.
  if (st == db::ftLargeint || st == db::ftOraBlob || st == db::ftOraClob)
    return TvynDirectCopy::None;
  const bool rule3 = wideStringAsUtf8 && (IsWideTextType(st) || IsWideTextType(dt));
  // Rule 3.3, or rule 7 (the classes differ, so rule 6 does not apply), into a
  // plain string field, whose text assignment is known: cut, padded, SetData.
  if (typeid(*d) == typeid(db::TStringField) && IsAnsiStringType(dt) &&
      ((rule3 && IsWideTextType(st)) || (!rule3 && s->ClassName() != d->ClassName())))
    return TvynDirectCopy::TextToAnsiString;
  // Rule 3.4 (a wide text that is neither the same type nor 8-bit on either
  // side: its variant is its text), or rule 7, into a plain wide string field,
  // whose text assignment is known: cut, padded, SetData.
  if (typeid(*d) == typeid(db::TWideStringField) && IsWideTextType(dt) &&
      !IsAnsiStringType(st) && st != dt && s->ClassName() != d->ClassName())
    return TvynDirectCopy::TextToWideString;
  // Rule 6 between two plain float fields: the variant is the source's
  // double, which d stores as it is when it has no range to check.
  if (typeid(*s) == typeid(db::TFloatField) && typeid(*d) == typeid(db::TFloatField) &&
      st == db::ftFloat && dt == db::ftFloat) {
    const auto* f = static_cast<const db::TFloatField*>(d);
    if (f->MinValue() == 0 && f->MaxValue() == 0) return TvynDirectCopy::FloatValue;
  }
  // Rules 6 and 7 between two binary blobs move the bytes (AssignCopiedValue).
  if (!rule3 && IsBinaryBlob(s) && IsBinaryBlob(d) &&
      dynamic_cast<const db::TBlobField*>(d) != nullptr)
    return TvynDirectCopy::BlobBytes;
  return TvynDirectCopy::None;
}

size_t Utf8CutLength(std::string_view bytes, size_t maxBytes) {
  if (bytes.size() <= maxBytes) return bytes.size();
  // Step back over at most 3 continuation bytes to the start of the character
  // that would be split.
  size_t p = maxBytes;
  for (int steps = 0; steps < 4 && p > 0; ++steps, --p)
    if ((static_cast<unsigned char>(bytes[p]) & 0xC0) != 0x80) return p;
  return maxBytes;
}

size_t AnsiUtf8KeptLength(std::string_view utf8, const db::TField* d) {
  return std::min(Utf8CutLength(utf8, static_cast<size_t>(std::max(d->Size(), 0))),
                  static_cast<size_t>(std::max(d->DataSize(), 0)));
}

bool AnsiStringValueFor(db::TField* s, const db::TField* d, std::vector<char>& scratch) {
  std::string_view utf8;
  db::TDataSet* source = s->DataSet();
  if (source == nullptr || !source->GetTextUtf8(s, utf8)) return false;
  // What TStringField's text assignment hands SetData: the text in the ANSI
  // code page cut to Size bytes on a character boundary, zero-padded to DataSize.
  const size_t size = static_cast<size_t>(std::max(d->Size(), 0));
  scratch.assign(static_cast<size_t>(std::max(d->DataSize(), 0)), '\0');
  if (rtl::AnsiCodePageIsUtf8()) {
    // The UTF-8 bytes are the ANSI bytes.
    const size_t n = AnsiUtf8KeptLength(utf8, d);
    if (n > 0) std::memcpy(scratch.data(), utf8.data(), n);
  } else {
    const rtl::AnsiString bytes = rtl::StringToAnsiCut(rtl::FromUtf8(utf8), size);
    const size_t n = std::min(bytes.size(), scratch.size());
    if (n > 0) std::memcpy(scratch.data(), bytes.data(), n);
  }
  return true;
}

bool CopyTextToAnsiString(db::TField* s, db::TField* d, std::vector<char>& scratch) {
  if (!AnsiStringValueFor(s, d, scratch)) return false;
  d->SetData(scratch.data());
  return true;
}

size_t DecodeWideUnits(std::string_view utf8, size_t size, char* out) {
  auto put = [&out](char16_t unit) {
    std::memcpy(out, &unit, sizeof unit);
    out += sizeof unit;
  };
  size_t units = 0;
  for (size_t i = 0; i < utf8.size() && units < size;) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    auto next = [&](size_t k) { return static_cast<char32_t>(utf8[i + k] & 0x3F); };
    char32_t cp;
    size_t length;
    if (b < 0x80) {
      cp = b;
      length = 1;
    } else if (b < 0xE0) {
      cp = (static_cast<char32_t>(b & 0x1F) << 6) | next(1);
      length = 2;
    } else if (b < 0xF0) {
      cp = (static_cast<char32_t>(b & 0x0F) << 12) | (next(1) << 6) | next(2);
      length = 3;
    } else {
      cp = (static_cast<char32_t>(b & 0x07) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
      length = 4;
    }
    if (cp < 0x10000) {
      put(static_cast<char16_t>(cp));
      ++units;
    } else {
      // A pair that does not fit whole is left out.
      if (units + 2 > size) break;
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      units += 2;
    }
    i += length;
  }
  return units;
}

bool WideStringValueFor(db::TField* s, const db::TField* d, std::vector<char>& scratch) {
  std::string_view utf8;
  db::TDataSet* source = s->DataSet();
  if (source == nullptr || !source->GetTextUtf8(s, utf8)) return false;
  // What TWideStringField's text assignment hands SetData: at most Size units
  // (one fewer when the last would be a high surrogate whose low half is cut
  // off), zero-padded to Size + 1 units.
  const size_t size = static_cast<size_t>(std::max(d->Size(), 0));
  scratch.assign((size + 1) * sizeof(char16_t), '\0');
  DecodeWideUnits(utf8, size, scratch.data());
  return true;
}

bool CopyTextToWideString(db::TField* s, db::TField* d, std::vector<char>& scratch) {
  if (!WideStringValueFor(s, d, scratch)) return false;
  d->SetData(scratch.data());
  return true;
}

}  // namespace vyn
