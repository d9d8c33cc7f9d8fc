// TvynExprParser: a parsed filter expression that can be evaluated on one record.
//
// This is the interface the indexes and the cursor's filter test use; the
// evaluator of canonical filter expressions implements it. An index or table
// owns the parser it holds.
#pragma once

#include "memtable/vynMemTypes.h"

namespace vyn {

class TvynExprParser {
 public:
  virtual ~TvynExprParser() = default;
  // True when the record passes the expression. The table's field access is
  // pointed at the record by the caller.
  virtual bool Evaluate(PvynRecord record) = 0;
};

}  // namespace vyn
