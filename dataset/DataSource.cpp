// TDataSource: the component between one dataset and its data links.
#include <algorithm>

#include "dataset/DataLink.h"
#include "dataset/DataSet.h"

namespace db {

TDataSource::TDataSource(rtl::TComponent* owner) : rtl::TComponent(owner) {}

// Destroying is marked first so that SetState skips the handlers. Links are told through a copy,
// since each may detach itself.
TDataSource::~TDataSource() {
  Destroying();
  SetDataSet(nullptr);
  std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) link->SourceGone();
  FDataLinks.clear();
}

// Walks downstream (dataset, its source, that source's dataset); true means attaching dataSet
// would close a loop.
bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
  while (dataSet != nullptr) {
    TDataSource* source = dataSet->GetDataSource();
    if (source == nullptr) break;
    if (source == this) return true;
    dataSet = source->DataSet();
  }
  return false;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (dataSet != nullptr && IsLinkedTo(dataSet)) DatabaseError(SCircularDataLink, this);
  // Detaching before FDataSet changes lets the old dataset recompute its buffer count without this
  // source.
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  FDataSet = dataSet;
  if (FDataSet != nullptr) FDataSet->AddDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

// Starts editing only with AutoEdit set and while in browse state.
void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse && FDataSet != nullptr) FDataSet->Edit();
}

void TDataSource::UpdateState() {
  // A disabled source, or one with no dataset, reports dsInactive.
  SetState(FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive);
}

// Links hear of every change. Handlers run only while not destroying, and leaving dsInactive also
// fires OnDataChange with a null field.
void TDataSource::SetState(TDataSetState value) {
  if (FState == value) return;
  TDataSetState prior = FState;
  FState = value;
  NotifyLinks(deUpdateState, 0);
  if (IsDestroying()) return;
  if (OnStateChange) OnStateChange(this);
  if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

// A link removed by an earlier one in the walk is skipped.
void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  // Links may come and go while they are told; walk a copy and skip gone ones.
  std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) {
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) == FDataLinks.end()) continue;
    link->DataEvent(event, info);
  }
}

// deUpdateState only re-reads the dataset's state; other events are dropped while inactive.
void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

// The link joins before UpdateBufferCount so that its buffer count is counted.
void TDataSource::AddDataLink(TDataLink* link) {
  FDataLinks.push_back(link);
  link->FDataSource = this;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  link->UpdateState();
}

// The link is removed before the recount, so its buffer count no longer raises the ring size.
void TDataSource::RemoveDataLink(TDataLink* link) {
  std::erase(FDataLinks, link);
  link->FDataSource = nullptr;
  link->UpdateState();
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::Notification(rtl::TComponent* component, rtl::TOperation operation) {
  rtl::TComponent::Notification(component, operation);
  if (operation == rtl::opRemove && component == FDataSet) SetDataSet(nullptr);
}

}  // namespace db
