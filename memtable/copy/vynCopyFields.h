// Field pairing and value conversion shared by every copy between two datasets
// (loading a memory table, writing it back, copying one record).
//
// A mapping text pairs destination fields with source fields:
// "DEST=SOURCE;DEST2=SOURCE2". Only ";" separates entries; blanks belong to the
// names; an entry enclosed in double quotes may hold a ";" (a doubled quote
// inside stands for one). Names compare without regard to letter case. A
// destination field without an entry, or whose entry has an empty right-hand
// side, pairs with the source field of its own name.
//
// A field map holds one integer per destination field, in field-list order:
// the index of the paired field in the source's field list, kNotCopied, or
// kLookupField. It is built once per copy, before the first record.
//
// Nothing here keeps a reference to either dataset; the functions work on the
// fields they are handed.
#pragma once

#include <utility>
#include <vector>

#include "dataset/FieldType.h"
#include "rtl/StringTypes.h"

namespace db {
class TDataSet;
class TField;
}  // namespace db

namespace vyn {

inline constexpr int kNotCopied = -1;
inline constexpr int kLookupField = -2;

class TvynCopyMapping {
 public:
  TvynCopyMapping() = default;
  explicit TvynCopyMapping(rtl::StringView mapping);

  // The source name paired with a destination field name.
  rtl::String SourceNameFor(const rtl::String& destinationName) const;
  const std::vector<std::pair<rtl::String, rtl::String>>& Entries() const { return FEntries; }

 private:
  std::vector<std::pair<rtl::String, rtl::String>> FEntries;  // destination, source
};

struct TvynFieldMapRules {
  // ftAutoInc destination fields are copied only into an empty destination.
  bool AutoIncRule = true;
  // The destination holds no record at the moment the map is built.
  bool DestinationEmpty = false;
};

// One entry per destination field (see the header comment).
std::vector<int> BuildCopyFieldMap(const db::TDataSet& source, const db::TDataSet& destination,
                                   const TvynCopyMapping& mapping, TvynFieldMapRules rules);

// Counts one more visited record of a copy over `count` records (count < 1:
// unknown, nothing counted) and answers the percentage to report, which is
// due at every 100th record, or -1.
inline int VisitPercent(int& visited, int count) {
  if (count <= 0) return -1;
  ++visited;
  if (visited % 100 != 0) return -1;
  return static_cast<int>(static_cast<double>(visited) / count * 100);
}

// Field type classes the conversion rules name.
bool IsWideTextType(db::TFieldType t);  // ftWideString, ftFixedWideChar, ftWideMemo
bool IsAnsiStringType(db::TFieldType t);  // ftString, ftFixedChar
// A blob whose text form is its bytes one to one (not a memo, whose text is
// characters of a code page or UTF-16).
bool IsBinaryBlob(const db::TField* f);

// Gives d the value of s by the copy's conversion rules, first match wins:
//  1. s null: d cleared;  2. s ftLargeint: as text;
//  3. wideStringAsUtf8 and s or d wide text: same type as a variant; 8-bit s
//     read as UTF-8 bytes; 8-bit d takes the text (its code page, cut to size);
//     otherwise as a variant;
//  4. s an ftOraBlob/ftOraClob blob: as text, cleared when the source's engine
//     refuses it;  5. date/time d from a number s: the day count;
//  6. same field class: as a variant;  7. otherwise: as text.
void AssignCopiedValue(db::TField* s, db::TField* d, bool wideStringAsUtf8);

}  // namespace vyn
