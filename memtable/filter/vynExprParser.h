// TvynExprParser: a filter text parsed for one memory table, evaluated per record.
//
// The platform parser (db::TExprParser) turns the text into the canonical
// expression buffer (dataset/ExprBuffer.h) when the parser is made; parse errors
// pass out of the constructor and no parser exists. This class adds the
// evaluator: the buffer is compiled once into a node tree (vynExprNodes.h) with
// its constants decoded, and Evaluate walks that tree for one record. Field
// nodes are resolved to the table's field objects once per field generation of
// the table (vynExprFields.cpp), so a record's test neither parses nor looks a
// name up; the result is the same as a lookup by name at every evaluation.
//
// Ownership: the parser owns its buffer and its node tree; it refers to the
// table it was made for, which must outlive it (tables own their parsers, and so
// do their indexes).
//
// Threads: a parser keeps per-evaluation scratch state; it serves one thread at a
// time (the table's filter runs on the cursor's thread, an index's filter under
// the store lock).
#pragma once

#include <memory>

#include "dataset/DBTypes.h"
#include "dataset/ExprParser.h"
#include "memtable/index/vynRecordFilter.h"
#include "memtable/vynMemTypes.h"
#include "rtl/StringTypes.h"

namespace vyn {

class TvynCustomMemTable;

namespace expr {
class TvynExprProgram;
}

class TvynExprParser final : public db::TExprParser, public TvynRecordFilter {
 public:
  // Parses Text (already trimmed, not empty) with the engine's options and type
  // map against DataSet's fields. Raises the parser's EDatabaseError for a bad text.
  TvynExprParser(TvynCustomMemTable* DataSet, rtl::StringView Text, db::TFilterOptions Options);
  ~TvynExprParser() override;

  // Evaluates the expression for the record the table exposes now (its
  // active-record override, set by the caller). Evaluation errors are
  // EMemTableFilterError; conversion errors of values pass out unchanged.
  bool Evaluate();
  // Points the table's field access at `record`, evaluates, and restores the
  // previous override on every way out. What a filtered index asks of it.
  bool Evaluate(PvynRecord record) override;
  // Brings the values Evaluate(record) will read into the cache ahead of time
  // (a cursor walking an index calls it a few records in advance).
  // REQUIRES: record is a live record of the table.
  void Prefetch(PvynRecord record) const;
  // Evaluate(record) for an expression that is one comparison of a text field
  // with a constant, read straight from the record and nothing else; false
  // when it does not apply (the caller then runs the full test).
  bool TryDirect(PvynRecord record, bool& result);

  TvynCustomMemTable* DataSet() const { return FDataSet; }

 private:
  TvynCustomMemTable* FDataSet;
  std::unique_ptr<expr::TvynExprProgram> FProgram;
};

// The trimmed filter text (leading and trailing blanks and control characters
// removed), as a parser is made from it.
rtl::String TrimFilterText(rtl::StringView text);

}  // namespace vyn
