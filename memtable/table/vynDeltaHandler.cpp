// TvynCustomDeltaHandler: the walk over a table's store and the value reads
// (see vynDeltaHandler.h), and the table's DeltaHandler property.
#include "memtable/table/vynDeltaHandler.h"

#include <exception>

#include "dataset/Field.h"
#include "dataset/Fields.h"
#include "memtable/copy/vynFinally.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"

namespace vyn {

namespace {

// The net change of a stored record since the last checkpoint.
db::TUpdateStatus NetChange(PvynRecord current, PvynRecord oldest) {
  if (current->UpdateStatus == db::usDeleted)
    return oldest->UpdateStatus == db::usInserted ? db::usUnmodified : db::usDeleted;
  if (oldest->UpdateStatus == db::usInserted) return db::usInserted;
  return current->UpdateStatus;
}

}  // namespace

TvynCustomDeltaHandler::TvynCustomDeltaHandler(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

// A linked table hears of the destruction through its free notification and
// drops the handler; a reference stored with SetDataSet alone is not followed.
TvynCustomDeltaHandler::~TvynCustomDeltaHandler() = default;

void TvynCustomDeltaHandler::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  if (Operation == rtl::opRemove && AComponent != nullptr && AComponent == FDataSet)
    FDataSet = nullptr;
  rtl::TComponent::Notification(AComponent, Operation);
}

TvynCustomMemTable& TvynCustomDeltaHandler::CheckedDataSet() const {
  if (FDataSet == nullptr) throw EMemTableError(SDeltaHandlerNotAssigned);
  return *FDataSet;
}

// --- resolving ----------------------------------------------------------------------------

void TvynCustomDeltaHandler::Resolve() {
  TvynCustomMemTable& table = CheckedDataSet();
  TvynCommon& store = table.Common();
  const bool autoRefresh = table.AttachedAutoRefresh();
  {
    table.SetAttachedAutoRefresh(false);
    // Runs after the lock below is released: the switch goes back and, when the
    // walk failed, the other tables are refreshed before the error passes on.
    const int uncaught = std::uncaught_exceptions();
    TvynFinally restore([&] {
      table.SetAttachedAutoRefresh(autoRefresh);
      if (autoRefresh && std::uncaught_exceptions() > uncaught) store.RefreshTables(&table);
    });
    auto g = store.Guard();
    // The list may grow while an operation runs; its length is read each time.
    for (int i = 0; i < store.RecordCount(); ++i) {
      PvynRecord current = store.Records(i);
      if (current != nullptr) ResolveRecord(current);
    }
  }
  if (autoRefresh) store.RefreshTables(&table);
}

void TvynCustomDeltaHandler::ResolveRecord(PvynRecord current) {
  PvynRecord oldest = current;
  while (oldest->PrevRecordVersion != nullptr) oldest = oldest->PrevRecordVersion;
  db::TUpdateStatus state = NetChange(current, oldest);
  FPRecord = current;
  FPOrigRecord = oldest;
  StartRecord();
  TvynFinally finish([this] { FinishRecord(); });
  bool retry;
  do {
    retry = false;
    switch (state) {
      case db::usUnmodified:
        ResolveUnmodified(retry, state);
        break;
      case db::usModified:
        ResolveModified(retry, state);
        break;
      case db::usInserted:
        ResolveInserted(retry, state);
        break;
      case db::usDeleted:
        ResolveDeleted(retry, state);
        break;
      default:
        break;
    }
  } while (retry);
}

// --- reading values -----------------------------------------------------------------------

rtl::Variant TvynCustomDeltaHandler::ReadValue(db::TField* field, PvynRecord record,
                                               bool raiseGetValue) {
  TvynCustomMemTable& table = CheckedDataSet();
  // Put back what was there: an OnGetValue handler may read other values.
  const PvynRecord previous = table.OverrideActiveRecordBuffer();
  table.SetOverrideActiveRecordBuffer(record);
  TvynFinally clear([&] { table.SetOverrideActiveRecordBuffer(previous); });
  rtl::Variant value = field->IsNull() ? rtl::Null() : field->AsVariant();
  if (raiseGetValue && OnGetValue) OnGetValue(this, field, value);
  return value;
}

int TvynCustomDeltaHandler::FieldCount() const { return CheckedDataSet().FieldCount(); }

db::TField* TvynCustomDeltaHandler::Fields(int Index) const {
  return CheckedDataSet().Fields().Fields(Index);
}

rtl::String TvynCustomDeltaHandler::FieldNames(int Index) const { return Fields(Index)->FieldName(); }

rtl::Variant TvynCustomDeltaHandler::Values(int Index) {
  return ReadValue(Fields(Index), FPRecord, true);
}

rtl::Variant TvynCustomDeltaHandler::OrigValues(int Index) {
  return ReadValue(Fields(Index), FPOrigRecord, false);
}

rtl::Variant TvynCustomDeltaHandler::ValuesByName(const rtl::String& Name) {
  return ReadValue(CheckedDataSet().FieldByName(Name), FPRecord, true);
}

rtl::Variant TvynCustomDeltaHandler::OrigValuesByName(const rtl::String& Name) {
  return ReadValue(CheckedDataSet().FieldByName(Name), FPOrigRecord, false);
}

int TvynCustomDeltaHandler::RecNo() const {
  return FPRecord != nullptr ? FPRecord->RecordNo + 1 : 0;
}

int32_t TvynCustomDeltaHandler::UniqueRecID() const {
  return FPRecord != nullptr ? FPRecord->UniqueRecordID : -1;
}

// --- the table's side -----------------------------------------------------------------------

void TvynCustomMemTable::SetDeltaHandler(TvynCustomDeltaHandler* Value) {
  if (Value == FDeltaHandler) return;
  if (FDeltaHandler != nullptr) {
    FDeltaHandler->SetDataSet(nullptr);
    FDeltaHandler->RemoveFreeNotification(this);
  }
  FDeltaHandler = Value;
  if (Value != nullptr) {
    // A handler serves one table: its previous table lets go of it.
    TvynCustomMemTable* previous = Value->DataSet();
    if (previous != nullptr && previous != this && previous->FDeltaHandler == Value)
      previous->SetDeltaHandler(nullptr);
    Value->SetDataSet(this);
    Value->FreeNotification(this);
  }
}

}  // namespace vyn
