// TvynCustomMemTable, searching: Locate, Lookup, LookupByIndex and the
// key-buffer protocol (SetKey, EditKey, GotoKey, FindKey, GotoNearest,
// FindNearest).
//
// Key buffers are ordinary record buffers of the store, allocated on first use
// and freed when the table closes: 0 the search key, 1 and 2 the range bounds,
// 3 the master key. While the table is in dsSetKey, field writes reach
// FKeyRecord (vynMemTableFieldData.cpp); dsSetKey ends with any operation that
// asks for browse mode (DataEvent, deCheckBrowseMode), keeping the key.
//
// Searches respect the filter: they never land on a record the cursor hides.
// A search that finds nothing leaves the cursor where it was.
#include <memory>
#include <optional>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemResEng.h"
#include "rtl/Variant.h"

namespace vyn {

namespace {

// A scratch record of the store, freed on every way out.
class TScratchRecord {
 public:
  explicit TScratchRecord(TvynCommon& common) : FCommon(common), FRecord(common._InternalAllocRecord()) {}
  ~TScratchRecord() { FCommon._InternalFreeRecord(FRecord, true, false); }
  TScratchRecord(const TScratchRecord&) = delete;
  TScratchRecord& operator=(const TScratchRecord&) = delete;
  PvynRecord Get() const { return FRecord; }

 private:
  TvynCommon& FCommon;
  PvynRecord FRecord;
};

void CheckDimensions(const rtl::Variant& values) {
  if (values.IsArray() && rtl::VarArrayDimCount(values) > 1)
    throw EMemTableError(SInvalidDimensionCount);
}

}  // namespace

// --- key buffers ------------------------------------------------------------------------------

void TvynCustomMemTable::SelectKeyBuffer(int n, bool Clear) {
  PvynRecord& key = FKeyBuffers[n];
  if (key == nullptr) {
    key = FCommon->_InternalAllocRecord();
    Clear = false;  // a new record is reset already
  }
  FKeyRecord = key;
  if (Clear) {
    FCommon->FreeRecordVarData(key);
    FCommon->ResetRecord(key);
  }
}

void TvynCustomMemTable::EnterKeyState(int n, bool Clear) {
  CheckBrowseMode();
  SelectKeyBuffer(n, Clear);
  SetState(db::dsSetKey);
  DataEvent(db::deDataSetChange, 0);
}

void TvynCustomMemTable::LeaveKeyState() {
  if (State() == db::dsSetKey) SetState(db::dsBrowse);
}

void TvynCustomMemTable::AssignKeyValues(const std::vector<rtl::Variant>& KeyValues) {
  const size_t n = std::min(KeyValues.size(), static_cast<size_t>(FIndexList.Count()));
  for (size_t i = 0; i < n; ++i) FIndexList.Fields(static_cast<int>(i))->SetAsVariant(KeyValues[i]);
}

// --- Locate and Lookup ------------------------------------------------------------------------

int TvynCustomMemTable::LocateRecord(const rtl::String& KeyFields, const rtl::Variant& KeyValues,
                                     db::TLocateOptions Options) {
  CheckDimensions(KeyValues);
  CheckBrowseMode();
  CursorPosChanged();
  // The list is built by name once per key fields, options and field generation (the
  // fields are bound anew only when the table opens or closes). A Locate run from an
  // event while the kept list is in use builds its own.
  const bool keep = !FLocateListBusy;
  std::optional<TvynFieldList> own;  // a field list allocates: made only when needed
  if (!keep) own.emplace();
  TvynFieldList& list = keep ? FLocateList : *own;
  if (!keep || !FLocateListValid || FLocateGeneration != FFieldGeneration ||
      FLocateFields != KeyFields || FLocateOptions != Options) {
    if (keep) FLocateListValid = false;  // until built: a failed build keeps nothing
    list.Build(this, KeyFields);
    list.SetLocateOptions(Options);
    for (int i = 0; i < list.Count(); ++i) {
      TvynifoOptions options = list.Options(i);
      if (Options.Contains(db::loCaseInsensitive)) options.Include(mtifoCaseInsensitive);
      if (Options.Contains(db::loPartialKey)) options.Include(mtifoPartial);
      list.SetOptions(i, options);
    }
    if (keep) {
      FLocateFields = KeyFields;
      FLocateOptions = Options;
      FLocateGeneration = FFieldGeneration;
      FLocateListValid = true;
    }
  }
  struct TBusy {
    bool& flag;
    bool was;
    ~TBusy() { flag = was; }
  } busy{FLocateListBusy, FLocateListBusy};
  FLocateListBusy = true;
  // The key record: the table's kept one (made on first use, freed when the table
  // closes, left all null after every use), or a scratch record for a nested Locate.
  std::optional<TScratchRecord> scratch;
  if (!keep) scratch.emplace(*FCommon);
  else if (FLocateKey == nullptr) FLocateKey = FCommon->_InternalAllocRecord();
  const PvynRecord key = keep ? FLocateKey : scratch->Get();
  struct TCleanKey {
    TvynCommon* common;
    PvynRecord record;
    ~TCleanKey() {
      if (record == nullptr) return;
      common->FreeRecordVarData(record);
      common->ResetRecord(record);
    }
  } clean{FCommon, keep ? key : nullptr};
  PopulateRecord(key, list, KeyValues);
  int position = -1;
  bool found = false;
  // A case-sensitive prefix search of a text under locale collation: the texts that
  // begin with the key are not one run in collated order, so the first of them in
  // the current order is found by a scan of the current index.
  if (!TvynIndex::PartialKeysFormRuns(list)) {
    auto g = FCommon->Guard();
    FCurIndex->SequentialSearch(list, 0, FCurIndex->Count() - 1, key, mtstFirst, true, true, false,
                                position, found);
  } else {
    FIndexes->Search(list, key, mtstFirst, true, true, FAutoAddIndexes, position, found);
  }
  return found ? position : -1;
}

bool TvynCustomMemTable::Locate(const rtl::String& KeyFields, const rtl::Variant& KeyValues,
                                db::TLocateOptions Options) {
  DoBeforeScroll();
  const int position = LocateRecord(KeyFields, KeyValues, Options);
  SetFound(position >= 0);
  if (position >= 0) {
    FRecNo = position;
    Resync(db::TResyncMode{db::rmExact, db::rmCenter});
    DoAfterScroll();
  }
  return Found();
}

rtl::Variant TvynCustomMemTable::ReadResultFields(TvynIndex* Index, int Position,
                                                  const rtl::String& ResultFields) {
  PvynRecord record = Index->Reference(Position);
  struct Restore {
    TvynCustomMemTable* table;
    PvynRecord saved;
    ~Restore() { table->SetOverrideActiveRecordBuffer(saved); }
  } restore{this, FOverrideActiveRecordBuffer};
  FOverrideActiveRecordBuffer = record;
  db::TTempStateGuard state(*this, db::dsCalcFields);
  __GetCalcFields(record);
  return FieldValues(ResultFields);
}

rtl::Variant TvynCustomMemTable::Lookup(const rtl::String& KeyFields, const rtl::Variant& KeyValues,
                                        const rtl::String& ResultFields) {
  const int position = LocateRecord(KeyFields, KeyValues, db::TLocateOptions{});
  SetFound(position >= 0);
  if (position < 0) return rtl::Null();
  return ReadResultFields(FCurIndex, position, ResultFields);
}

rtl::Variant TvynCustomMemTable::LookupByIndex(const rtl::String& IndexName,
                                               const rtl::Variant& KeyValues,
                                               const rtl::String& ResultFields, bool RespFilter) {
  TvynIndex* index = FIndexes->Get(IndexName);
  if (index == nullptr) return rtl::Null();
  CheckDimensions(KeyValues);
  CheckBrowseMode();
  CursorPosChanged();
  TvynFieldList list;
  list.Build(this, index->IndexFields());
  TScratchRecord key(*FCommon);
  PopulateRecord(key.Get(), index->IndexFields(), KeyValues);
  if (!index->IsOrdered()) index->Rebuild();
  int position = -1;
  bool found = false;
  index->Search(nullptr, key.Get(), mtstFirst, true, RespFilter, position, found);
  SetFound(found);
  if (!found) return rtl::Null();
  return ReadResultFields(index, position, ResultFields);
}

// --- the key-buffer protocol ------------------------------------------------------------------

void TvynCustomMemTable::SetKey() { EnterKeyState(0, true); }

void TvynCustomMemTable::EditKey() { EnterKeyState(0, false); }

bool TvynCustomMemTable::GotoKeyWith(const TvynFieldList* FieldList, TvynSearchType SearchType,
                                     bool MoveAlways) {
  DisableControls();
  struct Enable {
    TvynCustomMemTable* table;
    ~Enable() { table->EnableControls(); }
  } enable{this};
  SetFound(false);
  int position = -1;
  bool found = false;
  FCurIndex->Search(FieldList, FKeyRecord, SearchType, true, true, position, found);
  const int count = FCurIndex->Count();
  const bool move = MoveAlways ? position >= 0 && count > 0 : found;
  if (move) {
    if (found) {
      FRecNo = position;
      Resync(db::TResyncMode{db::rmExact, db::rmCenter});
    } else {
      // A nearest position may lie past the last record or on a hidden one:
      // the cursor shows the closest visible record from there.
      FRecNo = std::min(position, count - 1);
      CursorPosChanged();
      Resync(db::TResyncMode{});
    }
    DoAfterScroll();
  }
  SetFound(move);
  return move;
}

bool TvynCustomMemTable::GotoKey() {
  CheckBrowseMode();
  if (FKeyBuffers[0] == nullptr) return false;
  CursorPosChanged();
  FKeyRecord = FKeyBuffers[0];
  return GotoKeyWith(nullptr, mtstFirst, false);
}

bool TvynCustomMemTable::FindKey(const std::vector<rtl::Variant>& KeyValues) {
  CheckBrowseMode();
  if (FIndexFieldNames.empty()) throw EMemTableError(SAtLeastOneField);
  SelectKeyBuffer(0, true);
  {
    db::TTempStateGuard state(*this, db::dsSetKey);
    FCurIndex->IndexFieldList().AssignTo(FIndexList);
    AssignKeyValues(KeyValues);
  }
  return GotoKey();
}

bool TvynCustomMemTable::GotoNearest() {
  CheckBrowseMode();
  if (FKeyBuffers[0] == nullptr) return false;
  CursorPosChanged();
  FKeyRecord = FKeyBuffers[0];
  return GotoKeyWith(&FIndexList, mtstNearestAfter, true);
}

bool TvynCustomMemTable::FindNearest(const std::vector<rtl::Variant>& KeyValues) {
  CheckBrowseMode();
  SelectKeyBuffer(0, true);
  {
    db::TTempStateGuard state(*this, db::dsSetKey);
    FCurIndex->IndexFieldList().AssignTo(FIndexList);
    AssignKeyValues(KeyValues);
  }
  return GotoNearest();
}

}  // namespace vyn
