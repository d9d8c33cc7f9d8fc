// TvynCustomMemTable, loading from another dataset: LoadFromDataSet around the
// one record-copy loop CopyRecords, and AssignRecord for a single record.
//
// A load changes both datasets for its duration and puts them back on every
// way out: the source's open state, position and controls; the table's
// filtering, index upkeep, read-only bypass, controls and TableState.
// Index upkeep is off while records arrive (unless mtcpoDontDisableIndexes):
// every post only marks the indexes dirty, and one rebuild at the end brings
// them up to date, so a load costs one pass over the source.
//
// CopyRecords computes the field pairing once, before the first record, and
// reads the source's record count (for progress) only when a progress
// handler is assigned. Into this table, values that a shortcut can move
// (text into a plain string field, blob bytes) take it (vynCopyDirect.h);
// every other value, any value the source cannot hand as bytes, and every
// value of a copy into another dataset go through the conversion rules
// (AssignCopiedValue). A load that nothing observes record by record skips
// the per-record append and post (vynMemTableCopyBulk.cpp).
#include <exception>
#include <limits>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/Fields.h"
#include "memtable/copy/vynCopyDirect.h"
#include "memtable/copy/vynCopyFields.h"
#include "memtable/copy/vynFinally.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemResEng.h"
#include "rtl/ApplicationException.h"

namespace vyn {

namespace {

// Blob bytes the source holds go into d's slot of the record being appended,
// as a write stream of d would store them when destroyed: the old block goes,
// a block of the bytes (none when empty: null) takes the slot, the field is
// marked modified and the table hears the field change. False, with nothing
// done, whenever the stream would do something else (compression hook,
// read-only field, not editing, no slot) or the source cannot hand the bytes.
bool CopyBlobBytesDirect(TvynCustomMemTable& table, db::TField* s, db::TField* d) {
  if (table.OnCompressBlobStream) return false;
  const db::TDataSetState state = table.State();
  if (state != db::dsEdit && state != db::dsInsert) return false;
  if (!table.IgnoreReadOnly() && d->ReadOnly()) return false;
  std::string_view bytes;
  if (s->DataSet() == nullptr || !s->DataSet()->GetBlobBytes(s, bytes)) return false;
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
  TvynCommon& common = table.Common();
  auto g = common.Guard();
  PvynRecord record = table.CurrentRecordBuffer();
  if (record == nullptr || !common.IsVarLengthField(d)) return false;
  if (common.GetFieldPointer(record, d) == nullptr) return false;
  // A stream stores its value in its destructor, where errors go to the
  // application's handler instead of the caller.
  try {
    table.StoreBlobBytes(record, d, bytes);
    static_cast<db::TBlobField*>(d)->SetModified(true);
    table.DataEvent(db::deFieldChange, reinterpret_cast<intptr_t>(d));
  } catch (...) {
    rtl::ApplicationHandleException(std::current_exception());
  }
  return true;
}

// The pair's shortcut; false when it has none or cannot take it for this value.
bool CopyValueDirect(TvynCustomMemTable& table, TvynDirectCopy direct, db::TField* s,
                     db::TField* d, std::vector<char>& scratch) {
  switch (direct) {
    case TvynDirectCopy::TextToAnsiString:
      return CopyTextToAnsiString(s, d, scratch);
    case TvynDirectCopy::TextToWideString:
      return CopyTextToWideString(s, d, scratch);
    case TvynDirectCopy::BlobBytes:
      return CopyBlobBytesDirect(table, s, d);
    case TvynDirectCopy::FloatValue: {
      double value;
      if (!s->GetData(&value)) return false;
      d->SetData(&value);
      return true;
    }
    case TvynDirectCopy::None:
      break;
  }
  return false;
}

}  // namespace

// --- LoadFromDataSet -------------------------------------------------------------------------

void TvynCustomMemTable::LoadFromDataSet(db::TDataSet* Source,
                                         TvynMemTableCopyTableOptions CopyOptions,
                                         const rtl::String& Mapping) {
  // 1.
  if (Source == nullptr || Source == this) return;
  // 2.
  const bool append = CopyOptions.Contains(mtcpoAppend);
  if (append && (CopyOptions.Contains(mtcpoStructure) || CopyOptions.Contains(mtcpoProperties)))
    throw EMemTableError(SCannotAppendAndCopyStructure);

  // 3.
  FState = mtstLoad;
  TvynFinally browseAgain([this] { FState = mtstBrowse; });
  if (OnLoad) OnLoad(this, mtstDataSet, nullptr);

  // 4.
  if (CopyOptions.Contains(mtcpoStructure))
    Close();
  else if (!append)
    EmptyTable();

  // 5.
  const bool sourceWasOpen = Source->Active();
  const bool sourceControlsDisabled = Source->ControlsDisabled();
  const bool wasFiltered = Filtered();
  db::TDataSource* const masterSource = MasterSource();
  const bool enableIndexes = FEnableIndexes;

  // 6. 7.
  if (!CopyOptions.Contains(mtcpoDontDisableIndexes)) FEnableIndexes = false;
  FIgnoreReadOnly = true;
  if (!sourceControlsDisabled) Source->DisableControls();
  DisableControls();

  // 17.
  TvynFinally restoreBoth([&] {
    FIgnoreReadOnly = false;
    IgnoringErrors([&] {
      if (!sourceWasOpen) Source->Close();
    });
    if (!sourceWasOpen) Source->SetSinglePassHint(false);
    if (!sourceControlsDisabled) Source->EnableControls();
    // The filter may be refused now (a field gone with a new structure): the
    // remaining steps still run, and the error reaches the caller at the end.
    std::exception_ptr filterError;
    try {
      if (Filtered() != wasFiltered) SetFiltered(wasFiltered);
    } catch (...) {
      filterError = std::current_exception();
    }
    if (masterSource != nullptr && MasterSource() == nullptr) {
      try {
        SetMasterSource(masterSource);
      } catch (...) {
        if (!filterError) filterError = std::current_exception();
      }
    }
    EnableControls();
    IgnoringErrors([&] {
      UpdateCursorPos();
      CursorPosChanged();
    });
    if (filterError) std::rethrow_exception(filterError);
  });

  // 8. A source opened here is walked once, forward, and closed again: it
  // need not hold the records the walk has passed.
  if (!sourceWasOpen) {
    Source->SetSinglePassHint(true);
    Source->Open();
  }
  // 9.
  db::TBookmark bookmark;
  IgnoringErrors([&] { bookmark = Source->GetBookmark(); });

  // 16.
  TvynFinally restoreIndexes([&] {
    // A record the copy left half filled is dropped, never posted by the rebuild.
    if (State() == db::dsInsert || State() == db::dsEdit) IgnoringErrors([&] { Cancel(); });
    FEnableIndexes = enableIndexes;
    if (Active()) {
      FCommon->MarkIndexesDirty();
      FCommon->UpdateIndexes();
    }
    IgnoringErrors([&] {
      if (!bookmark.empty()) Source->GotoBookmark(bookmark);
    });
    Source->FreeBookmark(bookmark);
  });

  // 10. Loaded records take no master values and are not held to a detail range.
  if (Filtered()) SetFiltered(false);
  if (masterSource != nullptr) SetMasterSource(nullptr);
  Source->CheckBrowseMode();
  IgnoringErrors([&] { Source->UpdateCursorPos(); });
  // 11.
  if (CopyOptions.Contains(mtcpoStructure)) CreateTableAs(Source, CopyOptions);
  // 12.
  if (!Active()) Open();
  // Indexes kept record by record must reflect the store before the first one
  // arrives (emptying leaves them dirty, and a dirty index checks no uniqueness).
  if (CopyOptions.Contains(mtcpoDontDisableIndexes)) FCommon->UpdateIndexes();
  // 13.
  if (!append && CopyOptions.Contains(mtcpoProperties)) CopyFieldsProperties(Source, this);
  // 14.
  CheckBrowseMode();
  if (!Source->Bof()) Source->First();
  // 15.
  FBulkLoadAllowed = true;
  TvynFinally noBulk([this] { FBulkLoadAllowed = false; });
  FLoadCount = CopyRecords(Source, this, FLoadLimit, CopyOptions.Contains(mtcpoIgnoreErrors),
                           Mapping, CopyOptions.Contains(mtcpoWideStringUTF8));
  First();
}

// --- CopyRecords -----------------------------------------------------------------------------

int TvynCustomMemTable::CopyRecords(db::TDataSet* Source, db::TDataSet* Destination, int Count,
                                    bool IgnoreErrors, const rtl::String& Mapping,
                                    bool WideStringAsUTF8) {
  // 1.
  if (Source == nullptr || Destination == nullptr || Source == Destination) return 0;
  // 2.
  const TvynCopyMapping mapping(Mapping);
  Progress(0, mtpcCopy);
  // 3.
  const std::vector<int> map = BuildCopyFieldMap(*Source, *Destination, mapping,
                                                 {true, Destination->IsEmpty()});
  const bool tableIsSource = Source == this;
  const bool tableIsDestination = Destination == this;
  // The pairs that carry a value, as field pointers, resolved once, with the
  // shortcut each may take (vynCopyDirect.h).
  // The blob shortcut writes what the engine's own blob stream would; a
  // descendant class may hand out other streams (CreateBlobStream is virtual).
  const bool ownBlobStreams = typeid(*this) == typeid(TvynMemTable);
  std::vector<TvynCopyPair> pairs;
  for (size_t i = 0; i < map.size(); ++i) {
    if (map[i] < 0) continue;
    db::TField* s = Source->Fields()[map[i]];
    db::TField* d = Destination->Fields()[static_cast<int>(i)];
    TvynDirectCopy direct =
        tableIsDestination ? DirectCopyFor(s, d, WideStringAsUTF8) : TvynDirectCopy::None;
    if (direct == TvynDirectCopy::BlobBytes && !ownBlobStreams) direct = TvynDirectCopy::None;
    pairs.push_back({static_cast<int>(i), s, d, direct, {}});
  }

  // 4.
  int count = -1;
  if (OnProgress) {
    count = Source->RecordCount();
    if (count <= 0) Progress(50, mtpcCopy);
  }
  FLoadedCompletely = true;
  // A load that nothing observes record by record builds store records
  // directly (vynMemTableCopyBulk.cpp).
  // A handler that hears the copy sees the table as a general load leaves it
  // at each report: the record before each report, and the last one (known
  // from the source's count), are posted the general way. Without a count
  // it would not know the last one: no bulk load then.
  const bool hearsCopy = OnProgress && FProgressFlags.Contains(mtpcCopy);
  const bool bulk = tableIsDestination && (!hearsCopy || count > 0) && CanLoadInBulk(pairs);
  bool bulkPlaced = false;
  TvynFinally finishBulk([&] {
    if (bulkPlaced) FinishBulkRecords();
  });

  // 5.
  int result = 0;
  int visited = 0;
  while (!Source->Eof()) {
    // 5.1
    if (const int pct = VisitPercent(visited, count); pct >= 0) Progress(pct, mtpcCopy);
    // 5.2
    bool accept = true;
    if (tableIsSource && OnSaveRecord) OnSaveRecord(this, accept);
    if (!accept) {
      Source->Next();
      continue;
    }
    const bool reportFollows =
        hearsCopy && ((visited + 1) % 100 == 0 || visited >= count || (Count > 0 && result + 1 >= Count));
    if (bulk && !reportFollows && LoadRecordInBulk(pairs)) {
      bulkPlaced = true;
      ++result;
      if (Count > 0 && result >= Count) {
        FLoadedCompletely = Source->Eof();
        break;
      }
      Source->Next();
      continue;
    }
    // 5.3
    Destination->Append();
    // 5.4
    for (TvynCopyPair& p : pairs) {
      try {
        if (tableIsSource && OnSaveField) OnSaveField(this, p.Index, p.S);
        if (!CopyValueDirect(*this, p.Direct, p.S, p.D, p.Scratch))
          AssignCopiedValue(p.S, p.D, WideStringAsUTF8);
        if (tableIsDestination && OnLoadField) OnLoadField(this, p.Index, p.D);
      } catch (const std::exception&) {
        if (!IgnoreErrors) throw;
      }
    }
    // 5.5
    accept = true;
    if (tableIsDestination && OnLoadRecord) OnLoadRecord(this, accept);
    if (accept) {
      // 5.6
      try {
        Destination->Post();
      } catch (const std::exception&) {
        if (!IgnoreErrors) throw;
        Destination->Cancel();
      }
      ++result;
      if (Count > 0 && result >= Count) {
        FLoadedCompletely = Source->Eof();
        break;
      }
    } else {
      // 5.7
      Destination->Cancel();
    }
    // 5.8
    Source->Next();
  }
  // 6.
  Progress(100, mtpcCopy);
  return result;
}

// --- AssignRecord ----------------------------------------------------------------------------

void TvynCustomMemTable::AssignRecord(db::TDataSet* Source, db::TDataSet* Destination) {
  if (Source == nullptr || Destination == nullptr || Source == Destination) return;
  Progress(0, mtpcCopy);
  const std::vector<int> map =
      BuildCopyFieldMap(*Source, *Destination, TvynCopyMapping(), {false, false});
  bool accept = true;
  if (Source == this && OnSaveRecord) OnSaveRecord(this, accept);
  if (!accept) return;
  Destination->Edit();
  for (size_t i = 0; i < map.size(); ++i) {
    const int index = static_cast<int>(i);
    // The source field at the destination field's position; none beyond the
    // source's last field.
    if (Source == this && OnSaveField)
      OnSaveField(this, index, index < Source->FieldCount() ? Source->Fields()[index] : nullptr);
    if (map[i] >= 0) {
      db::TField* s = Source->Fields()[map[i]];
      db::TField* d = Destination->Fields()[index];
      if (s->IsNull())
        d->Clear();
      else if (s->DataType() == db::ftLargeint)
        d->SetAsString(s->AsString());
      else
        d->SetAsVariant(s->AsVariant());
    }
    if (Destination == this && OnLoadField) OnLoadField(this, index, Destination->Fields()[index]);
  }
  accept = true;
  if (Destination == this && OnLoadRecord) OnLoadRecord(this, accept);
  if (accept)
    Destination->Post();
  else
    Destination->Cancel();
  Progress(100, mtpcCopy);
}

}  // namespace vyn
