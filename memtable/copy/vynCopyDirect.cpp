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
    const size_t n = std::min(Utf8CutLength(utf8, size), scratch.size());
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

bool WideStringValueFor(db::TField* s, const db::TField* d, std::vector<char>& scratch) {
  std::string_view utf8;
  db::TDataSet* source = s->DataSet();
  if (source == nullptr || !source->GetTextUtf8(s, utf8)) return false;
  // What TWideStringField's text assignment hands SetData: at most Size units
  // (one fewer when the last would be a high surrogate whose low half is cut
  // off), zero-padded to Size + 1 units.
  const rtl::String text = rtl::FromUtf8(utf8);
  const size_t size = static_cast<size_t>(std::max(d->Size(), 0));
  size_t n = std::min(text.size(), size);
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  scratch.assign((size + 1) * sizeof(char16_t), '\0');
  if (n > 0) std::memcpy(scratch.data(), text.data(), n * sizeof(char16_t));
  return true;
}

bool CopyTextToWideString(db::TField* s, db::TField* d, std::vector<char>& scratch) {
  if (!WideStringValueFor(s, d, scratch)) return false;
  d->SetData(scratch.data());
  return true;
}

}  // namespace vyn
