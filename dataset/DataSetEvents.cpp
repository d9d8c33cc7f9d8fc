// TDataSet: data events and their dispatch to data sources; disabling controls.
#include "dataset/DataLink.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"

namespace db {

// A change to a data or internal-calc field marks the record modified. Calculated fields are
// recomputed only in edit and insert.
void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deFieldChange: {
      auto* field = reinterpret_cast<TField*>(info);
      if (field != nullptr &&
          (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc))
        FModified = true;
      UpdateCalcFields();
      break;
    }
    case dePropertyChange:
      FFieldDefs->SetUpdated(false);
      break;
    default:
      break;
  }
  // While controls are disabled, a temporary state is in force or the state is dsBlockRead, no
  // source is told about the event.
  bool notify = FDisableCount == 0 && FTempStateCount == 0 && FState != dsBlockRead;
  if (notify) {
    // A handler may detach a source while we walk; walk a copy.
    std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources) source->DataEvent(event, info);
  } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
    // Controls must rebuild their layout when they come back.
    FEnableEvent = deLayoutChange;
  }
}

// Only the outermost call records the state and resets the pending event to deDataSetChange; calls
// nest by count.
void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

// Only the call matching the outermost disable acts; an unmatched call does nothing. A state
// change is reported first, then the pending event, unless either state is dsInactive.
void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

// The ring size follows the links of all sources, so it is recomputed on attach and detach.
void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  std::erase(FDataSources, source);
  UpdateBufferCount();
}

// Walks upstream (source, its dataset, that dataset's source) and returns true when this dataset
// appears in the chain.
bool TDataSet::IsLinkedTo(TDataSource* source) {
  while (source != nullptr) {
    TDataSet* dataSet = source->DataSet();
    if (dataSet == nullptr) break;
    if (dataSet == this) return true;
    source = dataSet->GetDataSource();
  }
  return false;
}

}  // namespace db
