// TvynIndex: building (load, sort, rebuild), searching and tearing down one
// index of a memory table. See vynIndex.h for the contract.
//
// Comparisons all go through IndexCompareRecords, which adds the record
// tie-break on top of the store's CompareRecords. Every operation that walks the
// references of the store takes the store lock through an RAII guard; the
// operations that report progress and set the table state restore both through
// TOperationScope, exceptions included.
#include "memtable/index/vynIndex.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <utility>

#include "dataset/Field.h"
#include "dataset/IndexDefs.h"
#include "memtable/index/vynIndexes.h"
#include "memtable/store/vynCommon.h"
#include "memtable/vynMemResEng.h"
#include "rtl/Utf.h"

namespace vyn {

namespace {

// Reports Progress(0, code) and sets the table state on entry; on every way out
// reports Progress(100, code) and returns the state to mtstBrowse. A progress
// handler that raises while an exception is already passing is ignored, so the
// first error is the one the caller sees.
class TOperationScope {
 public:
  TOperationScope(TvynIndexHost* table, TvynProgressCode code, TvynState state)
      : FTable(table), FCode(code), FUncaught(std::uncaught_exceptions()) {
    if (FTable == nullptr) return;
    FTable->Progress(0, FCode);
    FTable->SetTableState(state);
  }
  ~TOperationScope() noexcept(false) {
    if (FTable == nullptr) return;
    // The closing report still sees the operation's state; the state returns
    // to mtstBrowse afterwards, also when the progress handler raises.
    struct TRestoreState {
      TvynIndexHost* table;
      ~TRestoreState() { table->SetTableState(mtstBrowse); }
    } restore{FTable};
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FTable->Progress(100, FCode);
      } catch (...) {
      }
    } else {
      FTable->Progress(100, FCode);
    }
  }
  TOperationScope(const TOperationScope&) = delete;
  TOperationScope& operator=(const TOperationScope&) = delete;

 private:
  TvynIndexHost* FTable;
  TvynProgressCode FCode;
  int FUncaught;
};

// Points the table's field access at one record; restores the previous
// override on every way out.
class TOverrideScope {
 public:
  TOverrideScope(TvynIndexHost* table, PvynRecord record)
      : FTable(table), FPrevious(table->OverrideActiveRecordBuffer()) {
    FTable->SetOverrideActiveRecordBuffer(record);
  }
  ~TOverrideScope() { FTable->SetOverrideActiveRecordBuffer(FPrevious); }
  TOverrideScope(const TOverrideScope&) = delete;
  TOverrideScope& operator=(const TOverrideScope&) = delete;

 private:
  TvynIndexHost* FTable;
  PvynRecord FPrevious;
};

// True when the store holds at least one live record.
bool StoreHasRecords(TvynIndexHost* table) {
  if (table == nullptr) return false;
  const TvynCommon& common = table->Common();
  return common.RecordCount() - common.DeletedRecordCount() > 0;
}

// The progress percentage of `position` within First..Last.
int ScanPercentage(int position, int First, int Last) {
  const int span = Last - First + 1;
  if (span <= 0) return 0;
  return static_cast<int>(static_cast<double>(position - First) / span * 100.0);
}

// True when the first PrimaryCount() entries of `list` order records as the
// same entries of `base` do (direction and locale use alike). StartsWith looks
// at fields and case only; a base sorted the other way round cannot be binary
// searched with `list`. REQUIRES: base.StartsWith(list, true, true).
bool OrdersAlike(const TvynFieldList& base, const TvynFieldList& list) {
  for (int i = 0; i < list.PrimaryCount(); ++i) {
    for (TvynifoOption option : {mtifoDescending, mtifoIgnoreLocale}) {
      if (base.Options(i).Contains(option) != list.Options(i).Contains(option)) return false;
    }
  }
  return true;
}

}  // namespace

// --- creation and destruction -----------------------------------------------------------------

void TvynIndex::Init(TvynIndex* ABase, const rtl::String& Name, TvynIndexHost* AHost,
                     const rtl::String& Fields, TvynIndexType IndexType) {
  NoteChoiceChange();
  FDependantIndexes = std::make_unique<TvynIndexes>(AHost, false);
  FName = Name;
  FIndexFields = Fields;
  FHost = AHost;
  FDataSet = AHost != nullptr ? AHost->HostTable() : nullptr;
  FType = IndexType;
  FBaseIndex = ABase;
  FRowOrder = false;
  FEnabled = true;
  const bool hasRecords = StoreHasRecords(AHost);
  FSorted = !hasRecords && IndexType == mtitSorted;
  FDirty = hasRecords;
  FUpdateStatus = db::TUpdateStatusSet{db::usUnmodified, db::usModified, db::usInserted};
  // Errors of the field list abort creation before the index is registered anywhere.
  FIndexFieldList.Build(AHost, Fields);
}

TvynIndex::TvynIndex(TvynIndex* ABase, const rtl::String& Name, TvynIndexHost* AHost,
                     const rtl::String& Fields, TvynMemTableCompareOptions Options,
                     TvynIndexType IndexType) {
  Init(ABase, Name, AHost, Fields, IndexType);
  FIndexOptions = Options;
  PushCompareOptions(FHost, FIndexFieldList, Options);
  if (ABase != nullptr) {
    // Records equal on this index's fields keep the base index's order.
    FIndexFieldList.DefineAdditionalOrderFields(FHost, ABase->FIndexFieldList);
    ABase->FDependantIndexes->AddIndex(this);
  }
}

TvynIndex::TvynIndex(TvynIndex* ABase, const db::TIndexDef& IndexDef,
                     TvynIndexHost* AHost) {
  Init(ABase, IndexDef.Name(), AHost, IndexDef.Fields(), mtitSorted);
  FIndexOptions = IndexOptionsToCompareOptions(IndexDef.Options());
  PushCompareOptions(FHost, FIndexFieldList, FIndexOptions);
  if (ABase != nullptr) ABase->FDependantIndexes->AddIndex(this);
}

TvynIndex::~TvynIndex() {
  NoteChoiceChange();
  FBeingFreed = true;
  if (FHost != nullptr) FHost->IndexRemoved(this);
  if (FBaseIndex != nullptr) FBaseIndex->FDependantIndexes->IndexRemoved(this);
  // Each dependant leaves this list from its own destructor.
  while (FDependantIndexes->Count() > 0) {
    TvynIndex* dependant = FDependantIndexes->GetIndex(FDependantIndexes->Count() - 1);
    if (dependant->BeingFreed()) {
      FDependantIndexes->IndexRemoved(dependant);
      continue;
    }
    delete dependant;
  }
  FReferences.clear();
  FFilterParser.reset();
  if (FHost != nullptr) {
    if (FRangeStartKey != nullptr) FHost->Common()._InternalFreeRecord(FRangeStartKey, true, false);
    if (FRangeEndKey != nullptr) FHost->Common()._InternalFreeRecord(FRangeEndKey, true, false);
  }
  FRangeStartKey = nullptr;
  FRangeEndKey = nullptr;
}

// --- properties -------------------------------------------------------------------------------

void TvynIndex::SetEnabled(bool value) {
  FEnabled = value;
  if (value && FDirty) Rebuild();
}

// The fresh copy is made before the held one is freed: the given key may be the
// held copy itself (re-applying RangeStartKey()).
void TvynIndex::SetRangeStartKey(PvynRecord value) {
  PvynRecord copy = value != nullptr ? FHost->Common().CloneRecord(value, true) : nullptr;
  if (FRangeStartKey != nullptr) FHost->Common()._InternalFreeRecord(FRangeStartKey, true, false);
  FRangeStartKey = copy;
  NoteChoiceChange();
  FIsRange = FRangeStartKey != nullptr || FRangeEndKey != nullptr;
}

void TvynIndex::SetRangeEndKey(PvynRecord value) {
  PvynRecord copy = value != nullptr ? FHost->Common().CloneRecord(value, true) : nullptr;
  if (FRangeEndKey != nullptr) FHost->Common()._InternalFreeRecord(FRangeEndKey, true, false);
  FRangeEndKey = copy;
  NoteChoiceChange();
  FIsRange = FRangeStartKey != nullptr || FRangeEndKey != nullptr;
}

void TvynIndex::SetFilterParser(std::unique_ptr<TvynRecordFilter> parser) {
  NoteChoiceChange();
  FFilterParser = std::move(parser);
}

// --- comparison and acceptance ----------------------------------------------------------------

int TvynIndex::IndexCompareRecords(const TvynFieldList& FieldList, PvynRecord KeyRecord,
                                   PvynRecord ARecord, bool PrimaryOnly, bool TieBreak,
                                   bool Partial, bool NullsUnequal) {
  const int maxFields = PrimaryOnly ? FieldList.PrimaryCount() : FieldList.Count();
  int result = FHost->Common().CompareRecords(FieldList, maxFields, KeyRecord, ARecord, Partial,
                                                 NullsUnequal);
  if (result != 0 || !TieBreak || KeyRecord == nullptr || ARecord == nullptr) return result;

  // RecordTieBreak: only records that no index upkeep or post has numbered yet
  // order by their record IDs; a numbered record stays where the sort leaves it.
  const bool keyNumbered = KeyRecord->RecordNo >= 0;
  const bool recordNumbered = ARecord->RecordNo >= 0;
  if (!keyNumbered && !recordNumbered) {
    const int64_t d = static_cast<int64_t>(KeyRecord->RecordID) - ARecord->RecordID;
    result = d < 0 ? -1 : (d > 0 ? 1 : 0);
  } else if (!keyNumbered) {
    result = -1;
  } else if (!recordNumbered) {
    result = 1;
  } else {
    result = 0;
  }
  if (FieldList.Count() > 0 && FieldList.Options(0).Contains(mtifoDescending)) result = -result;
  return result;
}

bool TvynIndex::AcceptRecord(PvynRecord ARecord, bool CheckRange) {
  if (CheckRange && FIsRange) {
    if (FRangeStartKey != nullptr &&
        IndexCompareRecords(FIndexFieldList, FRangeStartKey, ARecord, true, false, false, false) > 0)
      return false;
    if (FRangeEndKey != nullptr &&
        IndexCompareRecords(FIndexFieldList, FRangeEndKey, ARecord, true, false, false, false) < 0)
      return false;
  }
  const bool hasFilter =
      FIsFiltered || FFilterFunc || FHost->HasIndexFilterEvent() || FFilterParser != nullptr;
  if (!hasFilter) return true;

  TOverrideScope scope(FHost, ARecord);
  if (FFilterFunc) {
    bool accept = true;
    FFilterFunc(FDataSet, this, accept);
    if (!accept) return false;
  }
  if (FHost->HasIndexFilterEvent() && !FHost->IndexFilterAccepts(this)) return false;
  if (FFilterParser != nullptr && !FFilterParser->Evaluate(ARecord)) return false;
  return true;
}

bool TvynIndex::HoldsEveryRecordOf(const TvynIndex& other) const {
  if (this == &other) return true;
  if (FHost->HasIndexFilterEvent()) return false;
  for (const TvynIndex* index = this; index != nullptr; index = index->FBaseIndex) {
    if (index == &other) return true;
    if (index->FIsRange || index->FIsFiltered || index->FFilterFunc ||
        index->FFilterParser != nullptr)
      return false;
    if (!index->FUpdateStatus.ContainsAll(other.FUpdateStatus)) return false;
  }
  return true;
}

// --- building ---------------------------------------------------------------------------------

void TvynIndex::Load() {
  FReferences.clear();
  NoteChoiceChange();
  FSorted = false;
  FDirty = true;
  auto g = FHost->Common().Guard();

  // A load never reads stale references: a dirty base is brought up to date first.
  if (FBaseIndex != nullptr && FBaseIndex->FDirty && FHost->HostIsOpen()) FBaseIndex->Rebuild();

  const std::vector<PvynRecord>& storeRecords = FHost->Common().RecordList();
  const int sourceCount = FBaseIndex != nullptr ? FBaseIndex->Count()
                                                : static_cast<int>(storeRecords.size());
  int first = 0;
  int last = sourceCount - 1;
  bool checkRange = FIsRange;

  if (FIsRange && FBaseIndex != nullptr && FBaseIndex->IsOrdered() &&
      FBaseIndex->FIndexFieldList.StartsWith(FIndexFieldList, true, true) &&
      OrdersAlike(FBaseIndex->FIndexFieldList, FIndexFieldList)) {
    bool startFound = false;
    bool endFound = false;
    int position = -1;
    if (FRangeStartKey != nullptr) {
      FBaseIndex->BinarySearch(FIndexFieldList, 0, last, FRangeStartKey, mtstFirst, true, false,
                               position, startFound);
    }
    const int start = startFound ? position : 0;
    position = -1;
    if (FRangeEndKey != nullptr) {
      FBaseIndex->BinarySearch(FIndexFieldList, 0, last, FRangeEndKey, mtstLast, true, false,
                               position, endFound);
    }
    const int end = endFound ? position : last;
    first = std::max(start, 0);
    last = std::min(end, last);
    checkRange = !(startFound && endFound);
  }

  // Collected in a plain array and handed to the tree in one pass.
  std::vector<PvynRecord> loaded;
  loaded.reserve(FIsFiltered ? 100 : static_cast<size_t>(std::max(0, last - first + 1)));
  const bool versioning = FHost->IsVersioning();
  auto take = [&](PvynRecord record) {
    if (record == nullptr) return;
    if (!FUpdateStatus.Contains(record->UpdateStatus)) return;
    if (record->UpdateStatus == db::usDeleted && !versioning) return;
    if (!AcceptRecord(record, checkRange)) return;
    loaded.push_back(record);
  };
  if (FBaseIndex != nullptr) {
    if (first <= last) {
      const TvynReferenceList& source = FBaseIndex->FReferences;
      auto end = source.begin() + (last + 1);
      for (auto it = source.begin() + first; it != end; ++it) take(*it);
    }
  } else {
    for (int i = first; i <= last; ++i) take(storeRecords[static_cast<size_t>(i)]);
  }
  // Upkeep places a versioned delete in every index that admits deleted records,
  // whatever its base holds; a base that admits none (the row-order index) cannot
  // give them back, so they come from the store, each checked on its own.
  if (FBaseIndex != nullptr && versioning && FUpdateStatus.Contains(db::usDeleted) &&
      !FBaseIndex->FUpdateStatus.Contains(db::usDeleted)) {
    checkRange = FIsRange;
    for (PvynRecord record : storeRecords)
      if (record != nullptr && record->UpdateStatus == db::usDeleted) take(record);
  }
  FReferences.assign(loaded);
  bool inOrder = true;
  for (size_t i = 0; i < loaded.size() && inOrder; ++i)
    inOrder = loaded[i]->RecordID == static_cast<int32_t>(i);
  NoteIDsInOrder(inOrder);
}

void TvynIndex::ReSort() {
  if (FType != mtitSorted) {
    if (FRowOrder) SetIsSorted(true);
    return;
  }
  TOperationScope scope(FHost, mtpcSort, mtstSort);
  auto g = FHost->Common().Guard();
  SortReferences(0, Count() - 1);
  if (FIndexOptions.Contains(mtcoUnique)) {
    // Nulls are unequal here: a unique index over existing records admits
    // several records with null keys.
    for (int i = 1; i < Count(); ++i) {
      if (IndexCompareRecords(FIndexFieldList, Reference(i - 1), Reference(i), true, false, false,
                              true) == 0)
        throw EMemTableDupKey(FName + u" : " + rtl::U(SDuplicateIndexValue));
    }
  }
}

namespace {

// Quick sort (median of three, cut-off 4) then insertion sort over ref[L..R].
// `greater` and `less` are the strict orders; the steps and swaps depend only
// on their answers, so any two element types that answer alike end in the
// same permutation. The smaller part recurses and the larger one loops, so the
// stack stays logarithmic.
template <class T, class Greater, class Less>
void QuickSortRange(std::vector<T>& ref, int L, int R, const Greater& greater, const Less& less) {
  while (R - L > 4) {
    const int M = (L + R) / 2;
    if (greater(ref[L], ref[M])) std::swap(ref[L], ref[M]);
    if (greater(ref[L], ref[R])) std::swap(ref[L], ref[R]);
    if (greater(ref[M], ref[R])) std::swap(ref[M], ref[R]);
    std::swap(ref[M], ref[R - 1]);
    const T P = ref[R - 1];
    int i = L;
    int j = R - 1;
    for (;;) {
      ++i;
      --j;
      while (i <= j && less(ref[i], P)) ++i;
      while (i <= j && greater(ref[j], P)) --j;
      if (i >= j) break;
      std::swap(ref[i], ref[j]);
    }
    std::swap(ref[i], ref[R - 1]);
    if (j - L < R - (i + 1)) {
      QuickSortRange(ref, L, j, greater, less);
      L = i + 1;
    } else {
      QuickSortRange(ref, i + 1, R, greater, less);
      R = j;
    }
  }
}

template <class T, class Greater>
void InsertionSortRange(std::vector<T>& ref, int L, int R, const Greater& greater) {
  for (int k = L + 1; k <= R; ++k) {
    const T item = ref[static_cast<size_t>(k)];
    int j = k;
    while (j > L && greater(ref[static_cast<size_t>(j - 1)], item)) {
      ref[static_cast<size_t>(j)] = ref[static_cast<size_t>(j - 1)];
      --j;
    }
    ref[static_cast<size_t>(j)] = item;
  }
}

struct TKeyedReference {
  uint64_t key;
  PvynRecord record;
};

}  // namespace

const TvynKeyPrefix* TvynIndex::ActiveKeyPrefix() {
  if (FType != mtitSorted || FRowOrder) return nullptr;
  TvynCommon& common = FHost->Common();
  // Set up again only when something it depends on changed since the last time.
  if (!FKeyPrefix.SetUpFor(common, FIndexFieldList)) {
    TvynKeyPrefix now;
    now.Setup(common, FIndexFieldList);
    if (!(now == FKeyPrefix)) FReferences.InvalidateKeys();
    FKeyPrefix = now;
  }
  if (!FKeyPrefix.Usable()) return nullptr;
  if (!FReferences.KeysValid())
    FReferences.ComputeKeys([&](PvynRecord r) { return FKeyPrefix.Of(common, r); });
  return &FKeyPrefix;
}

void TvynIndex::SortReferences(int L, int R) {
  // Sorted in a plain array (the sort moves references freely), then rebuilt in one pass.
  std::vector<PvynRecord> refs = FReferences.ToVector();
  TvynKeyPrefix prefix;
  if (FType == mtitSorted && !FRowOrder) prefix.Setup(FHost->Common(), FIndexFieldList);
  if (!prefix.Usable()) {
    SortReferenceVector(refs, L, R);
    FReferences.assign(refs);
    SetIsSorted(true);
    return;
  }
  // Each record's key prefix is read once; comparisons of different prefixes
  // never touch the records.
  TvynCommon& common = FHost->Common();
  std::vector<TKeyedReference> keyed(refs.size());
  for (size_t i = 0; i < refs.size(); ++i) keyed[i] = TKeyedReference{prefix.Of(common, refs[i]), refs[i]};
  auto compare = [this](const TKeyedReference& a, const TKeyedReference& b) {
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    return IndexCompareRecords(FIndexFieldList, a.record, b.record, false, true, false, false);
  };
  auto greater = [&](const TKeyedReference& a, const TKeyedReference& b) { return compare(a, b) > 0; };
  auto less = [&](const TKeyedReference& a, const TKeyedReference& b) { return compare(a, b) < 0; };
  QuickSortRange(keyed, L, R, greater, less);
  InsertionSortRange(keyed, L, R, greater);
  std::vector<uint64_t> keys(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) {
    refs[i] = keyed[i].record;
    keys[i] = keyed[i].key;
  }
  FKeyPrefix = prefix;
  FReferences.assign(refs, keys);
  SetIsSorted(true);
}

void TvynIndex::SortReferenceVector(std::vector<PvynRecord>& refs, int L, int R) {
  auto greater = [this](PvynRecord a, PvynRecord b) {
    return IndexCompareRecords(FIndexFieldList, a, b, false, true, false, false) > 0;
  };
  auto less = [this](PvynRecord a, PvynRecord b) {
    return IndexCompareRecords(FIndexFieldList, a, b, false, true, false, false) < 0;
  };
  QuickSortRange(refs, L, R, greater, less);
  InsertionSortRange(refs, L, R, greater);
}

void TvynIndex::Rebuild() {
  if (FHost->HostIsOpen()) {
    Load();
    if (Count() > 0) ReSort();
  }
  SetIsSorted(FType == mtitSorted);
  SetIsDirty(false);
  if (FHost->CurIndex() == this && FHost->CursorRecNo() >= Count()) FHost->SetCursorRecNo(Count() - 1);
}

void TvynIndex::Clear() {
  FReferences.clear();
  NoteIDsInOrder(true);
  SetIsSorted(FRowOrder);
  SetIsDirty(true);
}

void TvynIndex::RebuildDepending() {
  for (int i = 0; i < FDependantIndexes->Count(); ++i) FDependantIndexes->GetIndex(i)->Rebuild();
}

void TvynIndex::InsertReference(int position, PvynRecord record, PvynRecord keySource) {
  position = std::clamp(position, 0, Count());
  const bool inOrder = RecordIDsInOrder() && position == Count() && record != nullptr &&
                       record->RecordID == Count();
  const TvynKeyPrefix* prefix = ActiveKeyPrefix();
  PvynRecord source = keySource != nullptr ? keySource : record;
  const bool searched = source == FLastKeyRecord;
  FLastKeyRecord = nullptr;
  if (prefix != nullptr) {
    const uint64_t key = searched ? FLastKey : prefix->Of(FHost->Common(), source);
    FReferences.insert(static_cast<size_t>(position), record, key);
  } else {
    FReferences.insert(static_cast<size_t>(position), record);
  }
  NoteIDsInOrder(inOrder);
}

void TvynIndex::DeleteReference(int position) {
  FLastKeyRecord = nullptr;  // the record may be about to be freed
  if (position < 0 || position >= Count()) return;
  const bool inOrder = RecordIDsInOrder() && position == Count() - 1;
  FReferences.erase(static_cast<size_t>(position));
  NoteIDsInOrder(inOrder);
}

bool TvynIndex::IsDependingOn(const TvynIndex* AIndex) const {
  if (AIndex == nullptr) return false;
  if (AIndex == this) return true;
  // The root of the chain (the index without a base) does not count.
  for (const TvynIndex* p = FBaseIndex; p != nullptr && p->FBaseIndex != nullptr; p = p->FBaseIndex)
    if (p == AIndex) return true;
  return false;
}

// --- searching --------------------------------------------------------------------------------

int TvynIndex::Search(const TvynFieldList* FieldList, PvynRecord KeyRecord,
                      TvynSearchType SearchType, bool PrimaryOnly, bool RespectFilter, int& Index,
                      bool& Found) {
  Index = -1;
  TOperationScope scope(FHost, mtpcSearch, mtstSearch);
  auto g = FHost->Common().Guard();
  if (FReferences.empty()) return 0;
  const TvynFieldList& list = FieldList != nullptr ? *FieldList : FIndexFieldList;
  if (FSorted && !FRowOrder)
    return BinarySearch(list, 0, Count() - 1, KeyRecord, SearchType, PrimaryOnly, RespectFilter,
                        Index, Found);
  return SequentialSearch(list, 0, Count() - 1, KeyRecord, SearchType, PrimaryOnly, RespectFilter,
                          false, Index, Found);
}

bool TvynIndex::PartialKeysFormRuns(const TvynFieldList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const TvynifoOptions o = list.Options(i);
    if (!o.Contains(mtifoPartial) || o.Contains(mtifoCaseInsensitive) ||
        o.Contains(mtifoIgnoreLocale))
      continue;
    switch (list.Fields(i)->DataType()) {
      case db::ftString: case db::ftFixedChar: case db::ftWideString: case db::ftFixedWideChar:
      case db::ftGuid: case db::ftMemo: case db::ftWideMemo: case db::ftFmtMemo:
        return false;
      default:
        break;
    }
  }
  return true;
}

int TvynIndex::BinarySearch(const TvynFieldList& FieldList, int First, int Last,
                            PvynRecord KeyRecord, TvynSearchType SearchType, bool PrimaryOnly,
                            bool RespectFilter, int& Index, bool& Found) {
  // Key prefixes settle most probes without loading the probed record.
  const TvynKeyPrefix* prefix = FSorted && !FRowOrder ? ActiveKeyPrefix() : nullptr;
  const bool usePrefix = prefix != nullptr && prefix->Covers(FieldList) && KeyRecord != nullptr &&
                         KeyRecord->Data != nullptr;
  const uint64_t keyPrefix = usePrefix ? prefix->Of(FHost->Common(), KeyRecord) : 0;
  FLastKeyRecord = usePrefix ? KeyRecord : nullptr;
  FLastKey = keyPrefix;
  // The references whose prefix equals the key's, [tiedFrom, tiedTo), found by one
  // descent directed by the prefixes. The probes below are those of a plain binary
  // search by position, but a probe outside that stretch is answered by where it
  // lies (its prefix is below or above the key's) without touching the tree; only
  // probes inside it compare records, and when the summarised field is all that is
  // compared, a tie the prefix or the stored bytes decide costs no comparison.
  size_t tiedFrom = 0;
  size_t tiedTo = 0;
  if (usePrefix) FReferences.KeyRange(keyPrefix, tiedFrom, tiedTo);
  FLastTiedFrom = tiedFrom;
  FLastTiedTo = tiedTo;
  FLastKeyEdits = FReferences.Edits();
  FLastKeyList = &FieldList;
  FLastPrimaryOnly = PrimaryOnly;
  FLastTiesDecided = usePrefix && TiesDecidedByPrefix(FieldList, PrimaryOnly);
  int knownAt = -1;  // a position already compared, and its result
  int knownResult = 0;
  auto compare = [&](int position) {
    if (usePrefix) {
      const int tie = CompareTied(KeyRecord, keyPrefix, static_cast<size_t>(position));
      if (tie != kUndecided) return tie;
      if (position == knownAt) return knownResult;
    }
    return IndexCompareRecords(FieldList, KeyRecord, Reference(position), PrimaryOnly, false, false,
                               false);
  };
  Found = false;
  int L = First;
  int R = Last;
  int result = 0;
  int M = -1;
  int comparedEqual = -1;  // the run's end when it was the last record compared equal
  if (usePrefix && SearchType == mtstFirst && tiedTo == tiedFrom + 1 && First >= 0 &&
      static_cast<int>(tiedFrom) >= First && static_cast<int>(tiedFrom) <= Last &&
      !(RespectFilter && FHost->IsFiltered()) && !FHost->RecalcOnIndex()) {
    // A stretch of one reference: the probes below never leave L <= tiedFrom <= R,
    // so they end on it. When it matches, the run starts and ends there and the
    // answer below is known: that position, reported as 0% of L..R (L is that
    // position then) when the walk would report it.
    const int at = static_cast<int>(tiedFrom);
    const int tie = compare(at);
    if (tie == 0) {
      if (at % 100 == 0) FHost->Progress(0, mtpcSearch);
      Index = at;
      Found = true;
      return 0;
    }
    knownResult = tie;
    knownAt = at;
  }
  if (usePrefix && First >= 0) {
    // The probes that lie outside the tied stretch, as the loop below would make
    // them, up to the first one inside it. (0 <= L <= R here, so the unsigned
    // halving is (L + R) / 2.)
    const int from = static_cast<int>(tiedFrom);
    const int to = static_cast<int>(tiedTo);
    while (L <= R) {
      const int probe = static_cast<int>((static_cast<unsigned>(L) + static_cast<unsigned>(R)) >> 1);
      if (probe < from) {
        L = probe + 1;
        result = 1;
      } else if (probe >= to) {
        R = probe - 1;
        result = -1;
      } else {
        break;
      }
    }
  }
  while (L <= R) {
    M = (L + R) / 2;
    result = compare(M);
    if (result < 0) {
      R = M - 1;
    } else if (result > 0) {
      L = M + 1;
    } else {
      // The run of equal keys around M is bounded by binary search, never stepped through:
      // its first member in L..M, or its last in M..R.
      const bool towardFirst = SearchType == mtstFirst || SearchType == mtstNearestBefore;
      // Matches of a partial key that do not form one run are stepped out from M: a
      // binary search could cross a gap of records that do not match.
      if (!PartialKeysFormRuns(FieldList)) {
        if (towardFirst) {
          while (M > L && compare(M - 1) == 0) --M;
          L = M;
        } else {
          while (M < R && compare(M + 1) == 0) ++M;
          R = M;
        }
        comparedEqual = M;
        result = 0;
        break;
      }
      // The run lies inside the stretch of tied prefixes: when the stretch's own end
      // (within L..R) compares equal, the run ends there. Few distinct keys make long
      // runs of one key, each bounded so by one comparison; a unique key's stretch
      // usually ends at M and costs none.
      if (usePrefix) {
        const int edge = towardFirst ? std::max(L, static_cast<int>(tiedFrom))
                                     : std::min(R, static_cast<int>(tiedTo) - 1);
        if (edge == M || compare(edge) == 0) {
          (towardFirst ? L : R) = edge;
          comparedEqual = edge;
          result = 0;
          break;
        }
      }
      // A unique key's run ends at M: one comparison settles it.
      if (towardFirst) {
        int lo = M > L && compare(M - 1) != 0 ? M : L;
        int hi = M;
        while (lo < hi) {
          const int mid = lo + (hi - lo) / 2;
          if (compare(mid) > 0) lo = mid + 1;
          else hi = mid;
        }
        L = lo;
      } else {
        int lo = M;
        int hi = M < R && compare(M + 1) != 0 ? M : R;
        while (lo < hi) {
          const int mid = lo + (hi - lo + 1) / 2;
          if (compare(mid) < 0) hi = mid - 1;
          else lo = mid;
        }
        R = lo;
      }
      comparedEqual = M;
      result = 0;
      break;
    }
  }
  if (L > R) {
    Index = L;
    Found = false;
    return result;
  }
  // A run of equal keys: the first (or last) of them that passes the filter. When the
  // record at the run's end is the one just compared equal and nothing can pass it over
  // (no filter, no recalculation, an exact search: the walk would stop right there after
  // comparing it again), the walk's answer is known; its progress report is kept.
  const bool walkDown = SearchType == mtstLast;
  if (usePrefix && (SearchType == mtstFirst || walkDown) && (walkDown ? R : L) == comparedEqual &&
      !(RespectFilter && FHost->IsFiltered()) && !FHost->RecalcOnIndex()) {
    if (comparedEqual % 100 == 0)
      FHost->Progress(ScanPercentage(comparedEqual, L, R), mtpcSearch);
    Index = comparedEqual;
    Found = true;
    return 0;
  }
  return SequentialSearch(FieldList, L, R, KeyRecord, SearchType, PrimaryOnly, RespectFilter, true,
                          Index, Found);
}

bool TvynIndex::TiesDecidedByPrefix(const TvynFieldList& FieldList, bool PrimaryOnly) const {
  // As many fields as CompareRecords compares: one, and the one summarised, judged
  // by the same table's handlers (the prefix is usable only without any).
  const int count = FieldList.Count();
  const int maxFields = PrimaryOnly ? FieldList.PrimaryCount() : count;
  const int compared = maxFields > 0 && maxFields < count ? maxFields : count;
  return compared == 1 && FieldList.FieldTable(0) == FIndexFieldList.FieldTable(0);
}

int TvynIndex::CompareTied(PvynRecord KeyRecord, uint64_t keyPrefix, size_t position) {
  if (position < FLastTiedFrom) return 1;
  if (position >= FLastTiedTo) return -1;
  if (!FLastTiesDecided) return kUndecided;
  if (FKeyPrefix.Exact(keyPrefix)) return 0;
  if (FKeyPrefix.SameValue(FHost->Common(), KeyRecord, Reference(static_cast<int>(position)))) return 0;
  return kUndecided;
}

int TvynIndex::CompareKeyAt(const TvynFieldList& FieldList, PvynRecord KeyRecord, int Position,
                            bool PrimaryOnly) {
  if (KeyRecord != nullptr && KeyRecord == FLastKeyRecord && FReferences.KeysValid()) {
    if (&FieldList == FLastKeyList && PrimaryOnly == FLastPrimaryOnly &&
        FReferences.Edits() == FLastKeyEdits) {
      const int tie = CompareTied(KeyRecord, FLastKey, static_cast<size_t>(Position));
      if (tie != kUndecided) return tie;
    } else if (FKeyPrefix.Covers(FieldList)) {
      uint64_t key = 0;
      FReferences.At(static_cast<size_t>(Position), key);
      if (key != FLastKey) return FLastKey < key ? -1 : 1;
    }
  }
  return IndexCompareRecords(FieldList, KeyRecord, Reference(Position), PrimaryOnly, false, false,
                             false);
}

int TvynIndex::SequentialSearch(const TvynFieldList& FieldList, int First, int Last,
                                PvynRecord KeyRecord, TvynSearchType SearchType, bool PrimaryOnly,
                                bool RespectFilter, bool Ordered, int& Index, bool& Found) {
  const bool nearest = SearchType == mtstNearestBefore || SearchType == mtstNearestAfter;
  const bool walkDown = SearchType == mtstLast || SearchType == mtstNearestAfter;
  const bool filterEqual = RespectFilter && FHost->IsFiltered();
  Index = -1;
  Found = false;
  int result = 0;

  auto visit = [&](int position) -> bool {  // true ends the walk
    if (position % 100 == 0) FHost->Progress(ScanPercentage(position, First, Last), mtpcSearch);
    PvynRecord record = Reference(position);
    if (FHost->RecalcOnIndex()) {
      FHost->RecalcRecord(record);
    }
    result = IndexCompareRecords(FieldList, KeyRecord, record, PrimaryOnly, false, nearest, false);
    if (result == 0 && filterEqual && !FHost->FilterRecord(record, false)) return false;
    if (!walkDown) {
      if (result == 0 || (nearest && result < 0)) {
        Index = position;
        Found = true;
        return true;
      }
      if (result < 0 && Ordered) {
        Index = position;
        return true;
      }
    } else {
      if (result == 0 || (nearest && result > 0)) {
        Index = position;
        Found = true;
        return true;
      }
      if (result > 0 && Ordered) {
        Index = position;
        return true;
      }
    }
    return false;
  };

  if (!walkDown) {
    for (int position = First; position <= Last; ++position)
      if (visit(position)) return result;
    Index = Last;
  } else {
    for (int position = Last; position >= First; --position)
      if (visit(position)) return result;
    Index = First;
  }
  return result;
}

// The reference with KeyRecord's record ID: KeyRecord itself, or (for a buffer
// holding a stored record's header) the store record with that ID. Found through
// the reference list's locator, so records with equal keys cost no walk of their
// run and no key comparison.
int TvynIndex::SearchRecord(PvynRecord KeyRecord, int& Index, bool PrimaryOnly,
                            bool RespectFilter) {
  (void)PrimaryOnly;
  (void)RespectFilter;
  Index = -1;
  if (KeyRecord == nullptr) return 1;
  auto g = FHost->Common().Guard();
  FHost->Progress(0, mtpcSearch);
  if (FRowOrder) {
    SearchRecordID(KeyRecord->RecordID, Index);
    return Index >= 0 ? 0 : 1;
  }
  Index = PositionOf(KeyRecord);
  if (Index < 0) SearchRecordID(KeyRecord->RecordID, Index);
  return Index >= 0 ? 0 : 1;
}

int TvynIndex::SearchRecordID(int32_t RecordID, int& Index) {
  auto g = FHost->Common().Guard();
  Index = -1;
  if (RecordID < 0) return 1;
  if (FRowOrder) {
    // A row order that only ever appended holds record ID i at position i.
    if (RecordID < Count() && RecordIDsInOrder()) {
      assert(Reference(RecordID)->RecordID == RecordID);
      Index = RecordID;
      return 0;
    }
    // Without deletes it mostly still does.
    if (RecordID < Count() && Reference(RecordID)->RecordID == RecordID) {
      Index = RecordID;
      return 0;
    }
    // After deletes at the front (a queue, DeleteRecords) the IDs run on from the
    // first one's: one look instead of a binary search whose every probe, in a
    // large table, waits on memory.
    if (Count() > 0) {
      const int64_t guess = static_cast<int64_t>(RecordID) - Reference(0)->RecordID;
      if (guess >= 0 && guess < Count() &&
          Reference(static_cast<int>(guess))->RecordID == RecordID) {
        Index = static_cast<int>(guess);
        return 0;
      }
    }
    Index = SearchRecordIDBinary(RecordID, false);
    if (Index < 0) Index = SearchRecordIDBinary(RecordID, true);
    if (Index >= 0) return 0;
  }
  // The store holds the record with this ID in slot ID; the locator finds its reference.
  const std::vector<PvynRecord>& store = FHost->Common().RecordList();
  PvynRecord stored =
      static_cast<size_t>(RecordID) < store.size() ? store[static_cast<size_t>(RecordID)] : nullptr;
  if (stored != nullptr && stored->RecordID == RecordID) {
    Index = PositionOf(stored);
  } else {
    // Not in the store (already taken out of it): only a walk can tell.
    Index = SearchRecordIDLinear(RecordID, 0);
  }
  return Index >= 0 ? 0 : 1;
}

int TvynIndex::SearchRecordIDBinary(int32_t RecordID, bool Descending) {
  int L = 0;
  int R = Count() - 1;
  while (L <= R) {
    const int M = (L + R + 1) / 2;
    int64_t d = static_cast<int64_t>(RecordID) - Reference(M)->RecordID;
    if (d == 0) return M;
    if (Descending) d = -d;
    if (d < 0)
      R = M - 1;
    else
      L = M + 1;
  }
  return -1;
}

int TvynIndex::SearchRecordIDLinear(int32_t RecordID, int Start) {
  const int last = Count() - 1;
  for (int position = std::max(Start, 0); position <= last; ++position) {
    if (position % 100 == 0) FHost->Progress(ScanPercentage(position, Start, last), mtpcSearch);
    if (Reference(position)->RecordID == RecordID) return position;
  }
  return -1;
}

}  // namespace vyn
