// TvynCustomStreamFormat: flags, field maps and the shared save/load steps.
#include "streamformats/vynStreamFormat.h"

#include "dataset/Field.h"
#include "dataset/Fields.h"

namespace vyn {

// True for exactly ten types, the blob and memo kinds; MapSaveFields and MapLoadFields use it to
// apply the sfBlobs rules.
bool IsStreamBlobType(db::TFieldType t) {
  switch (t) {
    case db::ftBlob: case db::ftMemo: case db::ftGraphic: case db::ftFmtMemo:
    case db::ftParadoxOle: case db::ftDBaseOle: case db::ftTypedBinary: case db::ftOraBlob:
    case db::ftOraClob: case db::ftWideMemo:
      return true;
    default:
      return false;
  }
}

TvynCustomStreamFormat::TvynCustomStreamFormat(rtl::TComponent* AOwner)
    : TvynStreamFormatSteps(AOwner) {}

TvynCustomStreamFormat::~TvynCustomStreamFormat() = default;

// A self-assignment returns at once. FDisplayWidth is not among the sets copied, and no event,
// stream or run state is copied either.
void TvynCustomStreamFormat::Assign(const TvynCustomStreamFormat& Source) {
  if (&Source == this) return;
  FData = Source.FData;
  FCalculated = Source.FCalculated;
  FLookup = Source.FLookup;
  FNonVisible = Source.FNonVisible;
  FBlobs = Source.FBlobs;
  FDef = Source.FDef;
  FIndexDef = Source.FIndexDef;
  FFiltered = Source.FFiltered;
  FIgnoreRange = Source.FIgnoreRange;
  FIgnoreMasterDetail = Source.FIgnoreMasterDetail;
  FDeltas = Source.FDeltas;
  FDontFilterDeltas = Source.FDontFilterDeltas;
  FAppend = Source.FAppend;
  FFieldKind = Source.FFieldKind;
  FFromStart = Source.FFromStart;
}

// Only the caller's stream is remembered here; PrepareSave or PrepareLoad decides whether the work
// stream is that stream or a memory stream owned by the format.
void TvynCustomStreamFormat::BeginRun(rtl::TStream* Stream) {
  FOrigStream = Stream;
  FWorkStream = nullptr;
}

void TvynCustomStreamFormat::EndRun() noexcept {
  DropWorkStream();
  FOrigStream = nullptr;
}

void TvynCustomStreamFormat::DropWorkStream() noexcept {
  FWorkStream = nullptr;
  FOwnWorkStream.reset();
}

// --- field maps --------------------------------------------------------------------------

void TvynCustomStreamFormat::MapSaveFields(TvynCustomMemTable* Table) {
  // Every slot starts at -1, meaning not written; a slot holding i means field i is saved. With
  // the default flags and fields [Name data, Pic Graphic data, Calc calculated], the map is [0, 1,
  // -1].
  const int count = Table->Fields().Count();
  FSaveFields.assign(static_cast<size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    const db::TField* field = Table->Fields().Fields(i);
    int& slot = FSaveFields[static_cast<size_t>(i)];
    // A blob type without sfSaveBlobs is skipped at once, so the kind and visibility rules never
    // see it. With sfSaveBlobs the slot is set before the kind switch, so only fkAggregate or the
    // visibility rule can clear it again; a calculated Memo is saved even without
    // sfSaveCalculated.
    if (IsStreamBlobType(field->DataType())) {
      if (!FBlobs.Contains(sfSaveBlobs)) continue;
      slot = i;
    }
    switch (field->FieldKind()) {
      case db::fkData:
      case db::fkInternalCalc:
        if (FData.Contains(sfSaveData)) slot = i;
        break;
      case db::fkCalculated:
        if (FCalculated.Contains(sfSaveCalculated)) slot = i;
        break;
      case db::fkLookup:
        if (FLookup.Contains(sfSaveLookup)) slot = i;
        break;
      case db::fkAggregate:
        slot = -1;
        break;
    }
    // Runs after the kind rules, so an invisible field is dropped whatever its kind unless
    // sfSaveNonVisible is set.
    if (!field->Visible() && !FNonVisible.Contains(sfSaveNonVisible)) slot = -1;
  }
}

void TvynCustomStreamFormat::ListLoadFieldNames(TvynCustomMemTable* Table, rtl::TStringList& List,
                                                int Situation) {
  List.Clear();
  // Situation is unused here. Positions are display names in field order, so the load map has one
  // slot per table field.
  for (const db::TField* field : Table->Fields()) List.Add(field->DisplayName());
}

void TvynCustomStreamFormat::MapLoadFields(TvynCustomMemTable* Table, int Situation) {
  rtl::TStringList names;
  ListLoadFieldNames(Table, names, Situation);
  const int count = names.Count();
  FLoadFields.assign(static_cast<size_t>(count), -1);
  FLoadFieldWidths.assign(static_cast<size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    int j = -1;
    // The base MatchLoadField leaves j at -1, so here every position stays unmapped until a format
    // overrides the matching.
    MatchLoadField(Table, names.Strings(i), Situation, j, i, count);
    // An index outside the field list counts as no match. Unlike the save map, the blob rule here
    // runs after the kind rules and can only clear a slot.
    if (j >= 0 && j < Table->Fields().Count()) {
      const db::TField* field = Table->Fields().Fields(j);
      switch (field->FieldKind()) {
        case db::fkData:
        case db::fkInternalCalc:
          if (!FData.Contains(sfLoadData)) j = -1;
          break;
        case db::fkCalculated:
          if (!FCalculated.Contains(sfLoadCalculated)) j = -1;
          break;
        case db::fkLookup:
          if (!FLookup.Contains(sfLoadLookup)) j = -1;
          break;
        case db::fkAggregate:
          j = -1;
          break;
      }
      if (IsStreamBlobType(field->DataType()) && !FBlobs.Contains(sfLoadBlobs)) j = -1;
      if (!field->Visible() && !FNonVisible.Contains(sfLoadNonVisible)) j = -1;
    } else {
      j = -1;
    }
    FLoadFields[static_cast<size_t>(i)] = j;
  }
}

// --- save --------------------------------------------------------------------------------

void TvynCustomStreamFormat::PrepareSave(TvynCustomMemTable* Table) {
  // The Applied flags and remembered state are reset first, so a failure part-way through lets
  // RestoreAfterSave undo only the steps that succeeded.
  FAppliedControls = FAppliedLock = false;
  FWasFiltered = FWasRangeActive = FWasMasterLinkUsed = false;
  FRangeIndex = FDetailIndex = nullptr;
  try {
    Table->DisableControls();
    FAppliedControls = true;
    Table->Common().Acquire();
    FAppliedLock = true;
    Table->SetTableState(mtstSave);
    Table->Progress(0, mtpcSave);

    FWasFiltered = Table->Filtered();
    if (Table->RangeActive()) FRangeIndex = Table->CurIndex();
    // When both a range and a master/detail restriction hold, both fields point to the same
    // current index.
    if (Table->DetailIndexCurrent()) FDetailIndex = Table->CurIndex();
    FWasRangeActive = FRangeIndex != nullptr;
    FWasMasterLinkUsed = FDetailIndex != nullptr;

    // FWasFiltered stays true even when the filter is not lifted; RestoreAfterSave only calls
    // SetFiltered when the state differs.
    if (FWasFiltered && FFiltered.Contains(sfSaveFiltered)) Table->SetFiltered(false);
    if (FWasMasterLinkUsed && FIgnoreMasterDetail.Contains(sfSaveIgnoreMasterDetail)) {
      Table->SwitchToIndex(FDetailIndex->Base());
      Table->SetMasterLinkUsed(false);
    } else {
      // Clearing the flag here keeps RestoreAfterSave from touching an index or master link that
      // this save never changed.
      FWasMasterLinkUsed = false;
    }
    // RangeActive is tested again after the master/detail switch, and the range's base index is
    // chosen only if it still holds.
    if (FWasRangeActive && FIgnoreRange.Contains(sfSaveIgnoreRange) && Table->RangeActive())
      Table->SwitchToIndex(FRangeIndex->Base());
    else
      FWasRangeActive = false;

    // With a compress handler, the records go to a memory stream; CompleteSave compresses it into
    // the caller's stream.
    if (OnCompress) {
      FOwnWorkStream = std::make_unique<rtl::TMemoryStream>();
      FWorkStream = FOwnWorkStream.get();
    } else {
      FWorkStream = FOrigStream;
    }
    // sfSaveAppend writes after the existing content and sfSaveInsert at the current position.
    // Without either, the stream is emptied and rewound.
    if (FAppend.Contains(sfSaveAppend)) {
      FWorkStream->Seek(0, rtl::soEnd);
    } else if (!FAppend.Contains(sfSaveInsert)) {
      FWorkStream->SetSize(0);
      FWorkStream->SetPosition(0);
    }
    MapSaveFields(Table);
    Table->UpdateIsFiltered();
  } catch (...) {
    // CompleteSave will not run: undo here what was done.
    try {
      // Errors while undoing are swallowed so that the original exception is the one rethrown.
      RestoreAfterSave(Table);
    } catch (...) {
    }
    DropWorkStream();
    throw;
  }
}

void TvynCustomStreamFormat::GiveBackTable(TvynCustomMemTable* Table) noexcept {
  // The lock is released before controls are enabled. Both flags are cleared, so a second call
  // does nothing.
  if (FAppliedLock) Table->Common().Release();
  FAppliedLock = false;
  if (FAppliedControls) {
    FAppliedControls = false;
    try {
      Table->EnableControls();
    } catch (...) {
      // Controls that fail to refresh must not turn cleanup into termination.
    }
  }
}

void TvynCustomStreamFormat::RunSave(TvynCustomMemTable* Table) {
  // An exception from WriteDefinitions or WriteRecords skips OnAfterSave.
  if (OnBeforeSave) OnBeforeSave(this);
  WriteDefinitions(Table);
  WriteRecords(Table);
  if (OnAfterSave) OnAfterSave(this);
}

void TvynCustomStreamFormat::RestoreAfterSave(TvynCustomMemTable* Table) {
  // The lock and the controls are given back even when switching back fails.
  struct Release {
    TvynCustomStreamFormat* format;
    TvynCustomMemTable* table;
    ~Release() {
      // Whether the cursor must run the filter test is decided again, on
      // every way out, once the filter and the index are back.
      try {
        table->UpdateIsFiltered();
      } catch (...) {
      }
      format->GiveBackTable(table);
    }
  } release{this, Table};
  // The detail index itself, not its base, is restored, and the master link is turned back on. If
  // a range was also lifted, that index is switched to last and wins.
  if (FWasMasterLinkUsed && FDetailIndex != nullptr) {
    Table->SwitchToIndex(FDetailIndex);
    Table->SetMasterLinkUsed(true);
  }
  if (FWasRangeActive && FRangeIndex != nullptr) Table->SwitchToIndex(FRangeIndex);
  // Cleared so that a second call does not switch indexes again.
  FWasMasterLinkUsed = FWasRangeActive = false;
  if (Table->Filtered() != FWasFiltered) Table->SetFiltered(FWasFiltered);
  Table->SetTableState(mtstBrowse);
  Table->Progress(100, mtpcSave);
}

void TvynCustomStreamFormat::CompleteSave(TvynCustomMemTable* Table) {
  // Declared first, so it is destroyed last: the work stream is freed only after the table has
  // been restored.
  struct Drop {
    TvynCustomStreamFormat* format;
    ~Drop() { format->DropWorkStream(); }
  } drop{this};
  // The table is restored even when the compress handler fails.
  struct Restore {
    TvynCustomStreamFormat* format;
    TvynCustomMemTable* table;
    bool done = false;
    ~Restore() {
      if (done) return;
      try {
        format->RestoreAfterSave(table);
      } catch (...) {
      }
    }
  } restore{this, Table};
  // The memory stream is rewound so that the handler reads the whole snapshot; its output goes to
  // the caller's stream.
  if (OnCompress && FWorkStream != nullptr) {
    FWorkStream->SetPosition(0);
    OnCompress(Table, FWorkStream, FOrigStream);
  }
  // Set before the explicit call, so an exception from RestoreAfterSave propagates instead of
  // making the guard run it a second time.
  restore.done = true;
  RestoreAfterSave(Table);
}

// --- load --------------------------------------------------------------------------------

void TvynCustomStreamFormat::PrepareLoad(TvynCustomMemTable* Table) {
  // There is no try block; after a failure the pipeline still calls CompleteLoad, which uses these
  // flags to undo only what was applied.
  FAppliedControls = FAppliedLock = FAppliedLoadFlags = false;
  FBookmark.clear();
  Table->DisableControls();
  FAppliedControls = true;
  Table->Common().Acquire();
  FAppliedLock = true;
  Table->SetTableState(mtstLoad);

  FWasPersistent = Table->Persistent();
  FWasEnableIndexes = Table->EnableIndexes();
  Table->SetPersistent(false);
  Table->SetEnableIndexes(false);
  Table->SetIgnoreReadOnly(true);
  Table->SetIgnoreAutoIncPopulation(true);
  FAppliedLoadFlags = true;

  // A bookmark is taken only when there is a current record to return to and AutoReposition asks
  // for it.
  if (Table->Active() && !Table->IsEmpty() && Table->AutoReposition())
    FBookmark = Table->GetBookmark();
  Table->Progress(0, mtpcLoad);

  if (OnDeCompress) {
    FOwnWorkStream = std::make_unique<rtl::TMemoryStream>();
    FWorkStream = FOwnWorkStream.get();
    // sfLoadFromStart rewinds the caller's stream before decompression; the decompressed result is
    // then read from its start.
    if (FFromStart.Contains(sfLoadFromStart)) FOrigStream->SetPosition(0);
    OnDeCompress(Table, FOrigStream, FWorkStream);
    FWorkStream->SetPosition(0);
  } else {
    FWorkStream = FOrigStream;
    if (FFromStart.Contains(sfLoadFromStart)) FWorkStream->SetPosition(0);
  }
  // This first map is made before the stream's definitions are read; RunLoad maps again with
  // Situation 1 afterwards.
  MapLoadFields(Table, 0);
}

void TvynCustomStreamFormat::RunLoad(TvynCustomMemTable* Table) {
  if (OnBeforeLoad) OnBeforeLoad(this);
  ReadDefinitions(Table);
  MapLoadFields(Table, 1);
  // An empty map means ListLoadFieldNames produced no names, so the records cannot be read.
  if (FLoadFields.empty()) throw EMemTableError(SCouldntDetermineFieldCount);
  ReadRecords(Table);
  if (OnAfterLoad) OnAfterLoad(this);
}

void TvynCustomStreamFormat::CompleteLoad(TvynCustomMemTable* Table) {
  struct Finally {
    TvynCustomStreamFormat* format;
    TvynCustomMemTable* table;
    // This runs on every way out; GiveBackTable does nothing when the steps below have already
    // given the lock and the controls back.
    ~Finally() {
      // Whatever failed above, the lock and the controls are given back.
      format->GiveBackTable(table);
      if (table->TableState() == mtstLoad) table->SetTableState(mtstBrowse);
      format->DropWorkStream();
    }
  } finally{this, Table};

  const int fieldCount = Table->Fields().Count();
  // Only widths greater than 0 whose mapped field exists are applied; the base MapLoadFields fills
  // every width with -1.
  for (size_t i = 0; i < FLoadFields.size() && i < FLoadFieldWidths.size(); ++i) {
    const int j = FLoadFields[i];
    if (FLoadFieldWidths[i] > 0 && j >= 0 && j < fieldCount)
      Table->Fields().Fields(j)->SetDisplayWidth(FLoadFieldWidths[i]);
  }
  if (FAppliedLoadFlags) {
    Table->SetPersistent(FWasPersistent);
    Table->SetEnableIndexes(FWasEnableIndexes);
    Table->SetIgnoreReadOnly(false);
    Table->SetIgnoreAutoIncPopulation(false);
    FAppliedLoadFlags = false;
  }
  // Indexes were disabled during the load, so they are marked dirty and rebuilt, but only on an
  // active table.
  if (Table->Active()) {
    Table->Common().MarkIndexesDirty();
    Table->Common().RebuildIndexes();
  }
  if (FAppliedLock) Table->Common().Release();
  FAppliedLock = false;

  // The cursor is placed after the lock is released and before controls are enabled.
  RestoreCursor(Table);
  if (FAppliedControls) Table->EnableControls();
  FAppliedControls = false;
  Table->Progress(100, mtpcLoad);
  Table->SetTableState(mtstBrowse);
  if (Table->AutoUpdateFieldVariables() && Table->Active()) Table->UpdateFieldVariables();
  RefreshAfterLoad(Table);
}

void TvynCustomStreamFormat::RestoreCursor(TvynCustomMemTable* Table) {
  // The bookmark is moved out and cleared, so a later call finds none.
  db::TBookmark bookmark = std::move(FBookmark);
  FBookmark.clear();
  if (!Table->Active()) return;
  Table->__ClearBuffers();
  // With no usable bookmark, for example one whose record did not survive the load, the cursor
  // goes to the first record.
  if (Table->AutoReposition() && !bookmark.empty() && Table->BookmarkValid(bookmark))
    Table->GotoBookmark(bookmark);
  else
    Table->First();
}

void TvynCustomStreamFormat::RefreshAfterLoad(TvynCustomMemTable* Table) {
  // A virtual hook; the base only refreshes an active table.
  if (Table->Active()) Table->Refresh();
}

}  // namespace vyn
