// TvynIndexHost: everything an index and an index set ask of the table they
// belong to, and nothing more. The table implements it; index/ never includes
// the table's class, so the include arrows run table -> index -> compare -> store.
//
// What the index side asks:
//  - what the field lists of its indexes ask (TvynFieldOwner: the table as the
//    owner of the fields, the store, the vocabulary of field texts, the
//    comparison events), since an index builds its lists on its table;
//  - the store (records, layout, lock: Common, from TvynFieldOwner) and
//    whether the table is open;
//  - progress reports and the table state around long operations, and whether
//    anything outside observes a search;
//  - the filter test: the table's OnFilterIndex event, its record filter and
//    whether it filters, and the record field access is pointed at while a
//    filter runs (the override buffer);
//  - calculated fields of a record before it is compared (RecalcOnIndex);
//  - the cursor: the current index, its position (clamped after a rebuild) and
//    the position to return to after upkeep (ReposRecNo);
//  - versioning and the EnableIndexes switch, which decide upkeep;
//  - removal: an index being destroyed tells the table (IndexRemoved).
//
// Ownership: the host outlives its indexes (the table owns its index set).
// Locking: none here; the callers take the store lock (Common().Guard()).
#pragma once

#include "memtable/compare/vynFieldOwner.h"
#include "memtable/vynMemTypes.h"

namespace vyn {

class TvynFieldList;
class TvynIndex;

// HostTable (the table itself, as events know it) and Common come from
// TvynFieldOwner.
class TvynIndexHost : public TvynFieldOwner {
 public:
  virtual bool HostIsOpen() const = 0;

  virtual void Progress(int Pct, TvynProgressCode Code) = 0;
  virtual void SetTableState(TvynState value) = 0;
  // True when a key search along `list` reaches application code: a progress
  // handler that hears searches, or a comparison or decompression event of a
  // table whose fields the list compares. A search nobody observes may be
  // answered from an identical earlier one.
  virtual bool SearchObserved(const TvynFieldList& list) const = 0;

  // True when the table's OnFilterIndex event is assigned; then IndexFilterAccepts
  // runs it for the record the override buffer points at.
  virtual bool HasIndexFilterEvent() const = 0;
  virtual bool IndexFilterAccepts(TvynIndex* Index) = 0;
  virtual bool IsFiltered() const = 0;
  virtual bool FilterRecord(PvynRecord record, bool ForceUseFilter) = 0;
  virtual PvynRecord OverrideActiveRecordBuffer() const = 0;
  virtual void SetOverrideActiveRecordBuffer(PvynRecord value) = 0;

  virtual bool RecalcOnIndex() const = 0;
  // Clears and recomputes the calculated fields of `record`.
  virtual void RecalcRecord(PvynRecord record) = 0;

  virtual TvynIndex* CurIndex() const = 0;
  virtual int CursorRecNo() const = 0;
  virtual void SetCursorRecNo(int value) = 0;
  virtual void SetReposRecNo(int value) = 0;

  virtual bool IsVersioning() const = 0;
  virtual bool EnableIndexes() const = 0;
  virtual void IndexRemoved(TvynIndex* Index) = 0;

 protected:
  ~TvynIndexHost() = default;
};

}  // namespace vyn
