// TvynCustomDeltaHandler: walks the changes a memory table recorded since its
// last checkpoint and hands each record, with its current and its original
// values, to operations a derived handler overrides (typically to apply the
// changes elsewhere).
//
// Net change of one stored record (current = the record, oldest = the end of
// its chain of older versions, the record itself when it has none):
//   current deleted, oldest inserted  -> usUnmodified (inserted and deleted)
//   current deleted, otherwise        -> usDeleted
//   oldest inserted                   -> usInserted (inserted, perhaps edited)
//   otherwise                         -> current's own status
// An operation may change State and set Retry to have the same record
// dispatched again under the new kind (no second StartRecord).
//
// Resolve changes no record and no status; marking changes as applied (a
// checkpoint) is the caller's business.
//
// Ownership: the handler refers to, but does not own, its table (DataSet); the
// table's DeltaHandler property links both ways, and each forgets the other
// when it is destroyed. FPRecord / FPOrigRecord point into the table's store and
// are meaningful only between StartRecord and FinishRecord of one record.
//
// Locking: Resolve holds the store lock for the whole walk (unless the store is
// standalone); the operations run under it.
#pragma once

#include <cstdint>
#include <functional>

#include "dataset/DBTypes.h"
#include "memtable/vynMemTypes.h"
#include "rtl/Component.h"
#include "rtl/Variant.h"

namespace db {
class TField;
}

namespace vyn {

class TvynCustomMemTable;
class TvynCustomDeltaHandler;

using TvynDeltaHandlerGetValue = std::function<void(TvynCustomDeltaHandler* ADeltaHandler,
                                                    db::TField* AField, rtl::Variant& AValue)>;

class TvynCustomDeltaHandler : public rtl::TComponent {
 public:
  explicit TvynCustomDeltaHandler(rtl::TComponent* AOwner = nullptr);
  ~TvynCustomDeltaHandler() override;

  rtl::String ClassName() const override { return u"TvynCustomDeltaHandler"; }

  // The table resolved. Setting it here stores the reference only; the table's
  // SetDeltaHandler links both sides.
  TvynCustomMemTable* DataSet() const { return FDataSet; }
  void SetDataSet(TvynCustomMemTable* value) { FDataSet = value; }

  // Resolves every record of the table's store once, in stored order.
  // Raises "Delta handler is not assigned to any memorytables." without a table.
  virtual void Resolve();

  // Read access for the operations; all but RecNo and UniqueRecID raise the
  // error above without a table.
  int FieldCount() const;
  db::TField* Fields(int Index) const;
  rtl::String FieldNames(int Index) const;
  // The current version's value (null for a null field), then OnGetValue.
  rtl::Variant Values(int Index);
  // The oldest version's value; OnGetValue is not raised.
  rtl::Variant OrigValues(int Index);
  rtl::Variant ValuesByName(const rtl::String& Name);
  rtl::Variant OrigValuesByName(const rtl::String& Name);
  // The current version's RecordNo + 1 (0 when no record was resolved yet).
  int RecNo() const;
  // The current version's UniqueRecordID (-1 when no record was resolved yet).
  int32_t UniqueRecID() const;

  TvynDeltaHandlerGetValue OnGetValue;

 protected:
  virtual void StartRecord() {}
  virtual void ResolveInserted(bool& Retry, db::TUpdateStatus& State) {}
  virtual void ResolveDeleted(bool& Retry, db::TUpdateStatus& State) {}
  virtual void ResolveModified(bool& Retry, db::TUpdateStatus& State) {}
  virtual void ResolveUnmodified(bool& Retry, db::TUpdateStatus& State) {}
  // Runs after each record, also when resolving it failed.
  virtual void FinishRecord() {}
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

  PvynRecord FPRecord = nullptr;
  PvynRecord FPOrigRecord = nullptr;

 private:
  TvynCustomMemTable& CheckedDataSet() const;
  // Reads field from record through the table's field access (the table's
  // OverrideActiveRecordBuffer points at record for the read and the event).
  rtl::Variant ReadValue(db::TField* field, PvynRecord record, bool raiseGetValue);
  void ResolveRecord(PvynRecord current);

  TvynCustomMemTable* FDataSet = nullptr;
};

}  // namespace vyn
