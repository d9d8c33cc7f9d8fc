// Mapping texts, field maps and the value conversion of a copy.
#include "memtable/copy/vynCopyFields.h"

#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/Fields.h"
#include "memtable/store/vynCommon.h"
#include "rtl/CodePage.h"
#include "rtl/Stream.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace vyn {

namespace {

// d->SetAsString(s->AsString()) into a plain 8-bit string field, without the
// UTF-16 detour when the source holds the text as well-formed UTF-8 and the
// ANSI code page is UTF-8: the bytes are then the same, and the field cuts
// them on a character boundary the same way.
void AssignTextToAnsiString(db::TField* s, db::TField* d) {
  std::string_view utf8;
  if (typeid(*d) == typeid(db::TStringField) && rtl::AnsiCodePageIsUtf8() &&
      s->DataSet() != nullptr && s->DataSet()->GetTextUtf8(s, utf8)) {
    d->SetAsAnsiString(rtl::AnsiString(utf8));
    return;
  }
  d->SetAsString(s->AsString());
}

bool IsDateTime(db::TFieldType t) {
  return t == db::ftDate || t == db::ftTime || t == db::ftDateTime;
}

bool IsDayCount(db::TFieldType t) {
  return t == db::ftSmallint || t == db::ftInteger || t == db::ftWord || t == db::ftFloat ||
         t == db::ftCurrency;
}

// Whether an exception is a database engine's own refusal of a value, told by
// its class name ("EDBEngineError", or the SQLite layer's
// "EFDDBEngineException"); a mangled type name holds the name verbatim. The
// engine cannot name those classes: they live in layers above or beside it.
bool IsEngineError(const std::exception& e) {
  return std::string(typeid(e).name()).find("DBEngine") != std::string::npos;
}

void CopyBlobBytes(db::TField* s, db::TField* d) {
  std::unique_ptr<rtl::TStream> in = s->DataSet()->CreateBlobStream(s, db::bmRead);
  std::unique_ptr<rtl::TStream> out = d->DataSet()->CreateBlobStream(d, db::bmWrite);
  if (!in || !out) return;
  const int64_t size = in->Size();
  if (size <= 0) return;  // the truncated value is empty: null
  if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(out.get())) memory->SetCapacity(size);
  if (auto* source = dynamic_cast<rtl::TMemoryStream*>(in.get())) {
    out->WriteBuffer(source->Memory(), size);
    return;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  in->ReadBuffer(bytes.data(), size);
  out->WriteBuffer(bytes.data(), size);
}

}  // namespace

// --- field type classes ----------------------------------------------------------------------

bool IsWideTextType(db::TFieldType t) {
  return t == db::ftWideString || t == db::ftFixedWideChar || t == db::ftWideMemo;
}

bool IsAnsiStringType(db::TFieldType t) { return t == db::ftString || t == db::ftFixedChar; }

bool IsBinaryBlob(const db::TField* f) {
  return f->IsBlob() && dynamic_cast<const db::TMemoField*>(f) == nullptr;
}

// --- mapping text ----------------------------------------------------------------------------

TvynCopyMapping::TvynCopyMapping(rtl::StringView mapping) {
  size_t i = 0;
  const size_t n = mapping.size();
  while (i < n) {
    rtl::String entry;
    if (mapping[i] == u'"') {
      // A quoted entry runs to the closing quote; "" inside is one quote.
      ++i;
      while (i < n) {
        if (mapping[i] == u'"') {
          if (i + 1 < n && mapping[i + 1] == u'"') {
            entry += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += mapping[i++];
      }
      // Anything between the closing quote and the separator belongs to the entry.
      while (i < n && mapping[i] != u';') entry += mapping[i++];
    } else {
      while (i < n && mapping[i] != u';') entry += mapping[i++];
    }
    if (i < n) ++i;  // the ';'
    if (entry.empty()) continue;
    const size_t eq = entry.find(u'=');
    if (eq == rtl::String::npos)
      FEntries.emplace_back(entry, rtl::String());
    else
      FEntries.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
}

rtl::String TvynCopyMapping::SourceNameFor(const rtl::String& destinationName) const {
  for (const auto& [destination, source] : FEntries) {
    if (!rtl::SameText(destination, destinationName)) continue;
    return source.empty() ? destinationName : source;
  }
  return destinationName;
}

// --- field map --------------------------------------------------------------------------------

std::vector<int> BuildCopyFieldMap(const db::TDataSet& source, const db::TDataSet& destination,
                                   const TvynCopyMapping& mapping, TvynFieldMapRules rules) {
  std::vector<int> map;
  map.reserve(static_cast<size_t>(destination.FieldCount()));
  for (db::TField* d : destination.Fields()) {
    int entry = kNotCopied;
    const db::TFieldKind kind = d->FieldKind();
    if (kind == db::fkLookup) {
      entry = kLookupField;
    } else if (kind == db::fkAggregate || !TvynCommon::IsSupportedFieldType(d->DataType())) {
      entry = kNotCopied;
    } else if (rules.AutoIncRule && d->DataType() == db::ftAutoInc && !rules.DestinationEmpty) {
      entry = kNotCopied;
    } else if (db::TField* s = source.FindField(mapping.SourceNameFor(d->FieldName()))) {
      entry = s->Index();
    }
    map.push_back(entry);
  }
  return map;
}

// --- values -----------------------------------------------------------------------------------

void AssignCopiedValue(db::TField* s, db::TField* d, bool wideStringAsUtf8) {
  const db::TFieldType st = s->DataType();
  const db::TFieldType dt = d->DataType();
  // 1.
  if (s->IsNull()) {
    d->Clear();
    return;
  }
  // 2.
  if (st == db::ftLargeint) {
    d->SetAsString(s->AsString());
    return;
  }
  // 3.
  if (wideStringAsUtf8 && (IsWideTextType(st) || IsWideTextType(dt))) {
    if (st == dt)
      d->SetAsVariant(s->AsVariant());
    else if (IsAnsiStringType(st))
      d->SetAsString(rtl::FromUtf8(s->AsAnsiString()));
    else if (IsAnsiStringType(dt))
      AssignTextToAnsiString(s, d);
    else
      d->SetAsVariant(s->AsVariant());
    return;
  }
  // 4.
  if (s->IsBlob() && (st == db::ftOraBlob || st == db::ftOraClob)) {
    try {
      d->SetAsString(s->AsString());
    } catch (const std::exception& e) {
      if (!IsEngineError(e)) throw;
      d->Clear();
    }
    return;
  }
  // 5.
  if (IsDateTime(dt) && IsDayCount(st)) {
    d->SetAsDateTime(s->AsFloat());
    return;
  }
  // 6. and 7. between two binary blobs: the text forms of both fields map each
  // byte to one character and back, so the bytes move as they are, without
  // the text and with one allocation of the value's size.
  if (IsBinaryBlob(s) && IsBinaryBlob(d)) {
    CopyBlobBytes(s, d);
    return;
  }
  // 6.
  if (s->ClassName() == d->ClassName()) {
    d->SetAsVariant(s->AsVariant());
    return;
  }
  // 7.
  if (IsAnsiStringType(dt)) AssignTextToAnsiString(s, d);
  else d->SetAsString(s->AsString());
}

}  // namespace vyn
