// TDataSet: editing the active record — insert, append, edit, post, cancel,
// delete — and adding records with values in one step.
#include <algorithm>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Fields.h"

namespace db {

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::CheckOperation(void (TDataSet::*op)(), const TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*op)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw rtl::EAbort(u"Operation aborted");
      // daRetry: run the operation again.
    }
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(FState)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckRequiredFields() {
  for (TField* field : *FFields) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
        field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {field->DisplayName()}, this);
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::PlaceNewRecordBuffer(const TBookmark& oldCurrent) {
  // The spare buffer takes the active place; a full ring pushes its last
  // record out into the spare place.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (FRecordCount == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else
    SetBookmarkData(buffer, oldCurrent);
  if (FRecordCount < FBufferCount) ++FRecordCount;
}

void TDataSet::Insert() {
  BeginInsertAppend();
  TBookmark oldCurrent = GetBookmark();
  PlaceNewRecordBuffer(oldCurrent);
  // The buffer at FCurrentRecord may have moved; the cursor is re-found on demand.
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalLast();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  bool scrollEvents = FState == dsInsert;
  if (scrollEvents) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::InsertRecord(const std::vector<rtl::Variant>& values) { AddRecord(values, false); }

void TDataSet::AppendRecord(const std::vector<rtl::Variant>& values) { AddRecord(values, true); }

// Builds the new record in the active buffer under dsInsert (so that field
// writes reach it and OnNewRecord runs), then hands it to InternalAddRecord;
// the dataset never stays in insert mode. The cursor stands on the record
// that was current, so a descendant can insert before it.
void TDataSet::AddRecord(const std::vector<rtl::Variant>& values, bool append) {
  BeginInsertAppend();
  UpdateCursorPos();
  if (append) {
    ClearBuffers();
    TRecordBuffer buffer = FBuffers[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    InternalLast();
  } else {
    TBookmark oldCurrent = GetBookmark();
    int current = FCurrentRecord;
    PlaceNewRecordBuffer(oldCurrent);
    // The cursor still stands where it stood; only the ring index moved.
    FCurrentRecord = current < 0 ? -1 : current + (current >= FActiveRecord ? 1 : 0);
  }
  SetState(dsInsert);
  try {
    DoOnNewRecord();
    size_t n = std::min(values.size(), static_cast<size_t>(FieldCount()));
    for (size_t i = 0; i < n; ++i) {
      if (values[i].IsEmpty()) continue;
      (*FFields)[static_cast<int>(i)]->SetAsVariant(values[i]);
    }
    DataEvent(deUpdateRecord, 0);
    DoBeforePost();
    CheckRequiredFields();
    InternalAddRecord(ActiveBuffer(), append);
  } catch (...) {
    SetState(dsBrowse);
    CursorPosChanged();
    Resync({});
    throw;
  }
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
  DoAfterScroll();
}

}  // namespace db
