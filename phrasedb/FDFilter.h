// TFDFilter: the filter expression of a data-access dataset, evaluated in C++
// on the fetched rows. The filter text is never pasted into SQL: it is parsed
// by the framework's TExprParser into the canonical expression buffer, and that
// buffer is evaluated per row over the row's cells.
//
// Fields: the parser sees the dataset's data fields. Text columns (wide memo /
// memo fields) are offered as wide / 8-bit string fields so that they can be
// compared with constants ("DTYPE = 'J'"); blob columns only go with LIKE and
// the NULL tests, as the parser rules say.
//
// Evaluation (every read is bounds-checked by TExprBufferView):
//   field, constant (text, integers, float, boolean)     values
//   IS NULL / IS NOT NULL, NOT, AND, OR                   logic
//   = <> < > <= >=                                        text by UTF-16 code
//       units, case-sensitive ("j" and " J" are not "J"); numbers numerically
//   LIKE                                                  rtl::TMask rules
//   IN (list), + - * /, UPPER LOWER TRIM TRIMLEFT TRIMRIGHT SUBSTRING
//   compare nodes: case-insensitive (foCaseInsensitive) and prefix forms;
//       "S = 'Ja*'" compares the first 2 characters, "S LIKE 'Ja*'" matches
//       the whole pattern "Ja*" (texts that begin with a match of "Ja")
// A comparison, LIKE or IN with a null operand is False; AND and OR with a null
// operand are False; NOT False is True and NOT of a null stays null, which a
// row does not pass. A division by zero has no value (null), so the comparison
// it feeds is False. Other node kinds, operators, constant
// types (dates, BCD, ...) and functions raise EFDException naming what is not
// supported when the filter is built, before any row is tested.
//
// A filter is immutable after construction and refers to no dataset.
#pragma once

#include <memory>
#include <vector>

#include "dataset/DBTypes.h"
#include "dataset/FieldType.h"
#include "phrasedb/FDRowSet.h"
#include "rtl/StringTypes.h"

namespace phrasedb {

// One field the filter may name: its name, its type as the dataset shows it,
// and the row-set column that holds its values.
struct TFDFilterField {
  rtl::String Name;
  db::TFieldType DataType = db::ftUnknown;
  int Size = 0;
  int Column = 0;
};

class TFDFilter {
 public:
  // Parses text; raises EDatabaseError for a text the parser refuses and
  // EFDException for an expression this evaluator does not support.
  TFDFilter(const std::vector<TFDFilterField>& fields, rtl::StringView text,
            db::TFilterOptions options);
  ~TFDFilter();
  TFDFilter(const TFDFilter&) = delete;
  TFDFilter& operator=(const TFDFilter&) = delete;

  // Whether row `row` of rows passes. REQUIRES: rows has the columns the
  // fields named.
  bool Matches(const TFDRowSet& rows, int row) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace phrasedb
