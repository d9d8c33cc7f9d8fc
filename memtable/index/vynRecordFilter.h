// TvynRecordFilter: what an index asks of the filter expression that decides
// which records it holds, and nothing more. The parsed filter of a filtered
// index (TvynExprParser, filter/vynExprParser.h) implements it; index/ never
// includes the filter layer.
//
// Ownership: an index owns its filter (TvynIndex::SetFilterParser) and
// destroys it through this interface; the filter refers to the index's table,
// which outlives both.
// Locking: an index tests records under the store lock; a filter serves one
// thread at a time.
#pragma once

#include "memtable/vynMemTypes.h"

namespace vyn {

class TvynRecordFilter {
 public:
  virtual ~TvynRecordFilter() = default;
  // True when `record` (a live record of the table) passes the filter. Points
  // the table's field access at the record while it runs and restores the
  // previous override on every way out.
  virtual bool Evaluate(PvynRecord record) = 0;
};

}  // namespace vyn
