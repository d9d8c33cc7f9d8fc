// TvynCustomMemTable, writing back into another dataset: SaveToDataSet appends
// the table's records through CopyRecords; UpdateToDataSet matches each record
// with the destination's by key fields (the destination's own Locate) and edits
// the match or appends a new record, every value passing as text.
//
// Both open the table when it is closed, leave it where the copy stopped, and
// restore the destination on every way out: first record, open or closed as
// before, controls as before.
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Fields.h"
#include "memtable/compare/vynFieldList.h"
#include "memtable/copy/vynCopyFields.h"
#include "memtable/copy/vynFinally.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/Variant.h"

namespace vyn {

namespace {

// The steps every write-back takes around the copy: on entry the destination's
// and the table's controls are disabled; Begin opens the destination when it
// is closed and brings both datasets to browse mode, the table on its first
// record. On the way out the destination goes to its first record (once
// Begin opened it), then controls, open state and the table's controls are
// put back as they were.
class TDestinationScope {
 public:
  TDestinationScope(TvynCustomMemTable& table, db::TDataSet& destination)
      : FTable(table),
        FDestination(destination),
        FWasOpen(destination.Active()),
        FControlsDisabled(destination.ControlsDisabled()) {
    if (!FControlsDisabled) FDestination.DisableControls();
    FTable.DisableControls();
  }
  TDestinationScope(const TDestinationScope&) = delete;
  TDestinationScope& operator=(const TDestinationScope&) = delete;
  void Begin() {
    if (!FWasOpen) FDestination.Open();
    FOpened = true;
    FDestination.CheckBrowseMode();
    IgnoringErrors([&] { FDestination.UpdateCursorPos(); });
    if (!FTable.Active()) FTable.Open();
    FTable.CheckBrowseMode();
    FTable.First();
  }
  ~TDestinationScope() {
    if (FOpened) {
      IgnoringErrors([&] {
        if (FDestination.Active()) FDestination.First();
      });
    }
    FTable.EnableControls();
    IgnoringErrors([&] {
      if (!FWasOpen) FDestination.Close();
    });
    if (!FControlsDisabled) FDestination.EnableControls();
  }

 private:
  TvynCustomMemTable& FTable;
  db::TDataSet& FDestination;
  bool FWasOpen;
  bool FControlsDisabled;
  bool FOpened = false;
};

}  // namespace

// --- SaveToDataSet ---------------------------------------------------------------------------

void TvynCustomMemTable::SaveToDataSet(db::TDataSet* Destination,
                                       TvynMemTableCopyTableOptions CopyOptions,
                                       const rtl::String& Mapping) {
  // 1.
  if (Destination == nullptr || Destination == this) return;
  // 2.
  FState = mtstSave;
  TvynFinally browseAgain([this] { FState = mtstBrowse; });
  if (OnSave) OnSave(this, mtstDataSet, nullptr);
  // 3. 7. 8.
  TDestinationScope scope(*this, *Destination);
  // 4. 5.
  scope.Begin();
  // 6.
  FSaveCount = CopyRecords(this, Destination, FSaveLimit, CopyOptions.Contains(mtcpoIgnoreErrors),
                           Mapping, CopyOptions.Contains(mtcpoWideStringUTF8));
}

// --- UpdateToDataSet -------------------------------------------------------------------------

void TvynCustomMemTable::UpdateToDataSet(db::TDataSet* Destination, const rtl::String& KeyFields,
                                         const rtl::String& Mapping) {
  UpdateToDataSet(Destination, KeyFields, TvynMemTableUpdateFlags{mtufEdit, mtufAppend}, Mapping);
}

void TvynCustomMemTable::UpdateToDataSet(db::TDataSet* Destination, const rtl::String& KeyFields,
                                         TvynMemTableUpdateFlags Flags,
                                         const rtl::String& Mapping) {
  // 1.
  if (Active()) CheckBrowseMode();
  if (Destination == nullptr || Destination == this) return;
  // 2.
  if (OnSave) OnSave(this, mtstDataSet, nullptr);
  // 3. 6.
  TDestinationScope scope(*this, *Destination);
  // 4.
  scope.Begin();
  // 5.
  UpdateRecords(this, Destination, KeyFields, 0, Flags, Mapping);
}

int TvynCustomMemTable::UpdateRecords(db::TDataSet* Source, db::TDataSet* Destination,
                                      const rtl::String& KeyFields, int Limit,
                                      TvynMemTableUpdateFlags Flags, const rtl::String& Mapping) {
  // 1.
  Progress(0, mtpcUpdate);
  FState = mtstUpdate;
  // 7.
  TvynFinally done([this] {
    Progress(100, mtpcUpdate);
    FState = mtstBrowse;
  });
  // 2. The key fields are the table's own.
  TvynFieldList keyList;
  keyList.Build(this, KeyFields);
  // 3.
  if (Source == nullptr || Destination == nullptr || Source == Destination) return 0;
  // 4.
  const std::vector<int> map =
      BuildCopyFieldMap(*Source, *Destination, TvynCopyMapping(Mapping), {false, false});
  // 5.
  Source->First();
  const int count = Source->RecordCount();
  if (count < 1) Progress(50, mtpcUpdate);
  // 6.
  int result = 0;
  int visited = 0;
  const int keyCount = keyList.Count();
  while (!Source->Eof()) {
    // 6.1
    if (const int pct = VisitPercent(visited, count); pct >= 0) Progress(pct, mtpcUpdate);
    // 6.2
    bool accept = true;
    if (Source == this && OnSaveRecord) OnSaveRecord(this, accept);
    if (!accept) {
      Source->Next();
      continue;
    }
    // 6.3
    rtl::Variant key;
    if (keyCount == 1) {
      key = keyList.Fields(0)->AsVariant();
    } else {
      key = rtl::VarArrayCreate({0, keyCount - 1}, rtl::varVariant);
      for (int k = 0; k < keyCount; ++k) key.SetElement(k, keyList.Fields(k)->AsVariant());
    }
    // 6.4
    const bool found = Destination->Locate(KeyFields, key, db::TLocateOptions{});
    // 6.5
    if (found && Flags.Contains(mtufEdit)) {
      Destination->Edit();
    } else if (!found && Flags.Contains(mtufAppend)) {
      Destination->Append();
    } else {
      Source->Next();
      continue;
    }
    // 6.6
    for (int i = 0; i < Destination->FieldCount(); ++i) {
      if (Source == this && OnSaveField)
        OnSaveField(this, i, i < Source->FieldCount() ? Source->Fields()[i] : nullptr);
      const int s = map[static_cast<size_t>(i)];
      if (s >= 0) {
        db::TField* from = Source->Fields()[s];
        db::TField* to = Destination->Fields()[i];
        if (from->IsNull())
          to->Clear();
        else
          to->SetAsString(from->AsString());
      }
      if (Destination == this && OnLoadField) OnLoadField(this, i, Destination->Fields()[i]);
    }
    // 6.7
    accept = true;
    if (Destination == this && OnLoadRecord) OnLoadRecord(this, accept);
    if (accept) {
      Destination->Post();
      ++result;
      if (Limit > 0 && result >= Limit) break;
    } else {
      Destination->Cancel();
    }
    // 6.8
    Source->Next();
  }
  return result;
}

}  // namespace vyn
