// TExprParser: turns a filter text ("DTYPE = 'J'") into the canonical
// expression buffer of ExprBuffer.h, which the engine evaluates per record.
//
// The language: OR binds loosest, then AND, prefix NOT, one comparison
// (= <> < > <= >= LIKE, IS [NOT] NULL, IN (list)), + and -, * and /, and the
// primaries (field name, string or number literal, NULL, TRUE/FALSE, function
// call UPPER LOWER SUBSTRING TRIM TRIMLEFT TRIMRIGHT YEAR MONTH DAY HOUR MINUTE
// SECOND GETDATE DATE TIME, parenthesised expression). Chains of one level
// group to the left. Lexing rules: ExprLexer.h.
//
// Typing: a constant compared with a field takes the field's type (a string
// constant against a wide-string field is written wide, against a date field as
// a date; against a BCD field with precision 32 and the field's size as
// decimal places); byte, blob and memo fields go only with LIKE and the NULL
// tests; the whole expression must be boolean; a boolean field standing alone
// as a condition means "field <> False".
//
// The whole job happens in the constructor: a bad text raises EDatabaseError
// with the platform's texts ("Field '%s' not found", "Type mismatch in
// expression", ...) and no parser exists. A parser is immutable afterwards and
// owns its buffer; it does not keep the field source or the text.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dataset/DBTypes.h"
#include "dataset/ExprBuffer.h"
#include "dataset/FieldType.h"
#include "rtl/FormatSettings.h"
#include "rtl/StringTypes.h"

namespace db {

// What the parser needs to know of one field of the dataset.
struct TExprFieldInfo {
  rtl::String FieldName;
  TFieldType DataType = ftUnknown;
  int Size = 0;       // characters for strings, decimal places for BCD
  int Precision = 0;  // digits for BCD
  int FieldNo = 0;    // 1-based position among the dataset's fields
  TFieldKind FieldKind = fkData;
};

// The fields an expression may name. Lookup is by name, without regard to the
// case of a to z (the dataset framework's rule).
class TExprFieldSource {
 public:
  virtual ~TExprFieldSource() = default;
  // The field called `name`, or nullptr. The result must stay valid while the
  // parser that asked is being constructed.
  virtual const TExprFieldInfo* FindField(const rtl::String& name) const = 0;
};

// A field source over a plain list (tests, callers without a dataset).
class TExprFieldList : public TExprFieldSource {
 public:
  TExprFieldList() = default;
  TExprFieldList(std::initializer_list<TExprFieldInfo> fields) : FFields(fields) {}
  void Add(TExprFieldInfo field) { FFields.push_back(std::move(field)); }
  const TExprFieldInfo* FindField(const rtl::String& name) const override;

 private:
  std::vector<TExprFieldInfo> FFields;
};

// Field-type ordinal -> constant type code, for the types whose code the
// writer does not choose itself (string, floating point, BCD and wide string).
using TFieldMap = std::array<uint8_t, kFieldTypeCount>;
// The engine's map: 0->0 1->1 ... 14->3, 15..21->15, 23->1, 38->24, 40->36 ...
const TFieldMap& FilterFieldMap();

class TExprParser {
 public:
  // Parses `text` with the filter options (foCaseInsensitive makes string
  // comparisons with constants case-insensitive; foNoPartialCompare turns off
  // the trailing-"*" prefix rule). Numbers and date constants are read with
  // `fs`. Raises EDatabaseError when the text is not a valid filter.
  TExprParser(const TExprFieldSource& fields, rtl::StringView text, TFilterOptions options,
              const TFieldMap& fieldMap = FilterFieldMap(),
              const rtl::TFormatSettings& fs = rtl::FormatSettings());
  virtual ~TExprParser();
  TExprParser(const TExprParser&) = delete;
  TExprParser& operator=(const TExprParser&) = delete;

  // The canonical expression (header, nodes, literals).
  const std::vector<uint8_t>& FilterData() const { return FFilterData; }
  size_t DataSize() const { return FFilterData.size(); }
  TFilterOptions Options() const { return FOptions; }

 private:
  std::vector<uint8_t> FFilterData;
  TFilterOptions FOptions;
};

}  // namespace db
