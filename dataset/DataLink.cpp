// TDataLink and TMasterDataLink: following a dataset through a data source.
#include "dataset/DataLink.h"

#include <algorithm>

#include "dataset/DataSet.h"
#include "dataset/Field.h"

namespace db {

// Connects a link to a data source and keeps a window of FBufferCount records, starting at
// FFirstRecord, over the dataset's record ring. DataEvent is the entry point: it turns dataset
// notifications into state updates, window moves and calls to hooks such as RecordChanged,
// DataSetScrolled and ActiveChanged. ActiveRecord and SetActiveRecord read and write the dataset's
// FActiveRecord directly, relative to the window. Changing a link's buffer count asks the dataset
// to resize its ring through UpdateBufferCount. TMasterDataLink uses these hooks to collect the
// master's key fields and call the detail's OnMasterChange or OnMasterDisable.
TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  FDataSourceFixed = false;
  if (FDataSource != nullptr) {
    // The link unregisters directly from the source's list, then the dataset recomputes its buffer
    // count without this link.
    std::erase(FDataSource->FDataLinks, this);
    if (FDataSource->DataSet() != nullptr) FDataSource->DataSet()->UpdateBufferCount();
    FDataSource = nullptr;
  }
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource != nullptr ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetDataSource(TDataSource* source) {
  // Setting the same source again, or any source while the link is fixed, does nothing.
  if (source == FDataSource || FDataSourceFixed) return;
  if (source != nullptr) {
    TDataSet* detail = GetDetailDataSet();
    // Raises SCircularDataLink when the detail dataset reports that it is already linked to the
    // new source.
    if (detail != nullptr && detail->IsLinkedTo(source))
      DatabaseError(SCircularDataLink, source);
  }
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  if (source != nullptr) source->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  bool active = FDataSource != nullptr && FDataSource->State() != dsInactive;
  SetActive(active);
  // Editing requires an active source, an edit, insert or set-key state, and a link that is not
  // read-only.
  SetEditing(active && IsEditMode(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  // Deactivating resets the window to the start of the ring.
  if (value)
    UpdateRange();
  else
    FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  EditingChanged();
}

// Keeps the window inside the dataset's ring and around its active record.
void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  if (ds == nullptr) return;
  // For example, with active record 7, a 3-record link and a 10-record ring, low is 5 and high is
  // 7, so FFirstRecord is clamped to 5..7 and the active record falls in rows 0..2.
  int low = std::max(0, ds->FActiveRecord - FBufferCount + 1);
  int high = std::min(std::max(0, ds->FBufferCount - FBufferCount), ds->FActiveRecord);
  FFirstRecord = std::clamp(FFirstRecord, low, std::max(low, high));
}

void TDataLink::SetBufferCount(int value) {
  // A link always covers at least one record.
  value = std::max(value, 1);
  if (FBufferCount == value) return;
  FBufferCount = value;
  if (FActive) {
    UpdateRange();
    DataSet()->UpdateBufferCount();
    // The window is fitted again because UpdateBufferCount may have changed the ring's size and
    // active record.
    UpdateRange();
  }
}

int TDataLink::ActiveRecord() const {
  // In set-key state the link always reports row 0.
  if (!FActive || FDataSource->State() == dsSetKey) return 0;
  return DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int value) {
  if (!FActive || FDataSource->State() == dsSetKey) return;
  TDataSet* ds = DataSet();
  // The row is clamped to the records actually loaded.
  ds->FActiveRecord = std::clamp(value + FFirstRecord, 0, std::max(0, ds->FRecordCount - 1));
}

int TDataLink::RecordCount() const {
  if (!FActive) return 0;
  // For example, 10 loaded records, first record 8 and a 5-record buffer give 2.
  return std::min(DataSet()->FRecordCount - FFirstRecord, FBufferCount);
}

bool TDataLink::Edit() {
  // The result is the editing flag after the attempt; a read-only link or a link without a source
  // just reports its current flag.
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  FUpdating = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FUpdating};
  UpdateData();
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int count = 0;
      if (FDataSource->State() != dsSetKey) {
        int active = DataSet()->FActiveRecord;
        // info is how far the dataset shifted its ring. With first 0, shift 0, a 3-record buffer
        // and active record 4, last is 2 and count is 2, so the window moves to start at 2 and
        // DataSetScrolled gets 2.
        int first = FFirstRecord + static_cast<int>(info);
        int last = first + FBufferCount - 1;
        if (active > last)
          count = active - last;
        else if (active < first)
          count = active - first;
        FFirstRecord = first + count;
      }
      if (event == deDataSetChange)
        DataSetChanged();
      else if (event == deDataSetScroll)
        DataSetScrolled(count);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(info));
      break;
    default:
      break;
  }
}

TMasterDataLink::TMasterDataLink(TDataSet* detailDataSet) : FDataSet(detailDataSet) {}

TMasterDataLink::~TMasterDataLink() = default;

bool TMasterDataLink::DetailUsable() const {
  return FDataSet != nullptr && FDataSet->Active() && !FDataSet->IsDestroying();
}

void TMasterDataLink::SetFieldNames(const String& value) {
  if (FFieldNames == value) return;
  FFieldNames = value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      FFields.clear();
      throw;
    }
  }
  if (!DetailUsable()) return;
  // OnMasterChange fires only when the link is active with master fields; otherwise
  // OnMasterDisable fires.
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (DetailUsable()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  if (!DetailUsable() || FFields.empty() || !OnMasterChange) return;
  TDataSetState state = DataSource()->State();
  if (state == dsSetKey) return;
  bool isMasterField =
      field != nullptr && std::find(FFields.begin(), FFields.end(), field) != FFields.end();
  // While the master edits, only a change of a master field moves the detail.
  if (state == dsEdit) {
    if (!isMasterField) return;
  } else if (field != nullptr && !isMasterField) {
    return;
  }
  OnMasterChange();
}

}  // namespace db
