// TvynCustomMemTable, cursor: record fetch, moving through the current index,
// searching with the filter, record numbers and counts, and bookmarks.
//
// Cursor states (FRecNo, relative to FCurIndex):
//   -1                      before the first record (BOF side)
//   0 .. Count()-1          on the record FCurIndex->Reference(FRecNo)
//   Count()                 after the last record (EOF side)
// FRecNo may briefly exceed Count() after records left the index; every step
// clamps it before reading a reference, so a stale position never reads past
// the reference list.
//
// A fetched buffer is a copy of the fixed part of the store record (var-length
// slots keep only their null byte; values are read from the store record by
// RecordID), plus this table's bookmark slot:
//   bytes 0-3  StoreRecord (the store record's RecordID)
//   byte  4    bookmark flag (db::TBookmarkFlag)
//   bytes 8-11 UniqueRecordID
// A bookmark (12 bytes) is StoreRecord, the store's DataID when taken, and the
// UniqueRecordID; it is valid only while all three still name a live record.
//
// Locking: GetRecord and the steps read the current index without the store
// lock (the framework's protocol runs on the table's own thread); positioning
// from a buffer or a bookmark, comparing bookmarks and GotoCurrent take it.
#include <cstring>
#include <memory>
#include <typeinfo>

#include "dataset/DataSet.h"
#include "memtable/vynMemResEng.h"
#include "memtable/filter/vynExprParser.h"
#include "memtable/index/vynIndex.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/Format.h"

namespace vyn {

namespace {

int32_t ReadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void WriteInt32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

constexpr size_t kSlotStoreRecord = 0;
constexpr size_t kSlotFlag = 4;
constexpr size_t kSlotUniqueID = 8;

int Sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Walks fetch records a few positions ahead of the one they read: the store's
// records lie scattered in memory, and waiting for each in turn is most of a
// walk's time. kFetchAhead: the record itself; kFetchAhead / 2: the values the
// filter reads from it (by then its slots are in the cache).
constexpr int kFetchAhead = 16;

// The reference `distance` positions after (or before, when negative) the one
// at `slot` of `leaf`, or null past either end of the list; O(1).
PvynRecord ReferenceAhead(const TvynReferenceList::TLeaf* leaf, int slot, int distance) {
  slot += distance;
  while (leaf != nullptr && slot >= leaf->n) {
    slot -= leaf->n;
    leaf = leaf->next;
  }
  while (leaf != nullptr && slot < 0) {
    leaf = leaf->prev;
    if (leaf != nullptr) slot += leaf->n;
  }
  return leaf != nullptr ? leaf->refs[slot] : nullptr;
}

// Asks for the lines of a record's header and fixed part (its data area lies
// right behind the header).
void PrefetchRecord(PvynRecord record, int fixedSize) {
  if (record == nullptr) return;
  const auto* p = reinterpret_cast<const uint8_t*>(record);
  const int bytes = static_cast<int>(sizeof(TvynRecord)) + fixedSize;
  for (int at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}

}  // namespace

uint8_t* TvynCustomMemTable::BookmarkSlot(PvynRecord record) const {
  return record->Data + FCommon->StartBookmarks() + kBookmarkSlotSize * FTableID;
}

// --- fetching ---------------------------------------------------------------------------

db::TGetResult TvynCustomMemTable::GetRecord(db::TRecordBuffer buffer, db::TGetMode mode,
                                             bool /*doCheck*/) {
  db::TGetResult result = db::grOK;
  switch (mode) {
    case db::gmCurrent: {
      const int count = FCurIndex->Count();
      if (FRecNo >= count)
        result = db::grEOF;
      else if (FRecNo < 0)
        result = db::grBOF;
      else if (IsFiltered() && !FilterRecord(FCurIndex->Reference(FRecNo), false))
        result = db::grEOF;
      break;
    }
    case db::gmNext:
      result = CursorNext(false) ? db::grOK : db::grEOF;
      break;
    case db::gmPrior:
      result = CursorPrior(false) ? db::grOK : db::grBOF;
      break;
  }

  if (result != db::grOK) return mode == db::gmCurrent ? db::grError : result;

  TvynReferenceList::TLeaf* leaf = nullptr;
  int leafSlot = 0;
  FCurIndex->References().Locate(static_cast<size_t>(FRecNo), leaf, leafSlot);
  PvynRecord source = leaf->refs[leafSlot];
  if (mode != db::gmCurrent)
    PrefetchRecord(ReferenceAhead(leaf, leafSlot, mode == db::gmNext ? kFetchAhead : -kFetchAhead),
                   FCommon->FixedRecordSize());
  PvynRecord dest = AsRecord(buffer);
  FCommon->FreeRecordVarData(dest);
  FCommon->ResetRecord(dest);
  FCommon->CopyRecordContents(source, dest);
  dest->RecordNo = FRecNo;
  dest->RecordID = source->RecordID;
  dest->UniqueRecordID = source->UniqueRecordID;
  uint8_t* slot = BookmarkSlot(dest);
  WriteInt32(slot + kSlotStoreRecord, source->RecordID);
  slot[kSlotFlag] = static_cast<uint8_t>(db::bfCurrent);
  WriteInt32(slot + kSlotUniqueID, source->UniqueRecordID);
  dest->Flag &= static_cast<uint8_t>(~kRecordFlagStored);
  if (FRecalcOnFetch) __GetCalcFields(dest);
  return db::grOK;
}

// --- moving -------------------------------------------------------------------------------

void TvynCustomMemTable::CursorBeforeFirst() { FRecNo = -1; }

void TvynCustomMemTable::CursorAfterLast() { FRecNo = FCurIndex->Count(); }

void TvynCustomMemTable::InternalFirst() { CursorBeforeFirst(); }

void TvynCustomMemTable::InternalLast() { CursorAfterLast(); }

bool TvynCustomMemTable::CursorNext(bool ForceUseFilter) {
  const int count = FCurIndex->Count();
  if (ForceUseFilter || IsFiltered()) {
    // The records ahead are read from the list afresh at every step (a handler
    // run by the test may change the index), so the parser's look at one is a
    // look at a live record.
    TvynExprParser* parser = ForceUseFilter || Filtered() ? FFilterParser.get() : nullptr;
    // When the expression alone decides (no status filter, no handler, no
    // recalculation, and the filter test is this class's own), a record it can
    // test straight from the layout skips the general test, with the same answer.
    const bool direct = parser != nullptr && FStatusFilter.Empty() && !FRecalcOnIndex &&
                        !OnFilterRecord() &&
                        (typeid(*this) == typeid(TvynMemTable) ||
                         typeid(*this) == typeid(TvynCustomMemTable));
    for (int i = FRecNo < 0 ? 0 : FRecNo + 1; i < count; ++i) {
      TvynReferenceList::TLeaf* leaf = nullptr;
      int slot = 0;
      FCurIndex->References().Locate(static_cast<size_t>(i), leaf, slot);
      PvynRecord record = leaf->refs[slot];
      // The filter reads the header and a slot or two: two lines are enough.
      PrefetchRecord(ReferenceAhead(leaf, slot, kFetchAhead),
                     2 * 64 - static_cast<int>(sizeof(TvynRecord)));
      if (parser != nullptr)
        if (PvynRecord next = ReferenceAhead(leaf, slot, kFetchAhead / 2)) parser->Prefetch(next);
      bool accept = false;
      if (!(direct && parser->TryDirect(record, accept)))
        accept = FilterRecord(record, ForceUseFilter);
      if (accept) {
        FRecNo = i;
        return true;
      }
    }
    return false;
  }
  if (FRecNo < count - 1) {
    // From a stale position below -1 (never made here) the walk still starts at 0.
    FRecNo = FRecNo < -1 ? 0 : FRecNo + 1;
    return true;
  }
  return false;
}

bool TvynCustomMemTable::CursorPrior(bool ForceUseFilter) {
  const int count = FCurIndex->Count();
  if (FRecNo > count) FRecNo = count;
  if (ForceUseFilter || IsFiltered()) {
    for (;;) {
      if (FRecNo <= 0) return false;
      --FRecNo;
      if (FilterRecord(FCurIndex->Reference(FRecNo), ForceUseFilter)) return true;
    }
  }
  if (FRecNo > 0) {
    --FRecNo;
    return true;
  }
  return false;
}

bool TvynCustomMemTable::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  bool found;
  if (goForward) {
    if (restart) CursorBeforeFirst();
    found = CursorNext(true);
  } else {
    if (restart) CursorAfterLast();
    found = CursorPrior(true);
  }
  if (found) {
    Resync(db::TResyncMode{db::rmExact, db::rmCenter});
    SetFound(true);
    DoAfterScroll();
  }
  return Found();
}

void TvynCustomMemTable::InternalSetToRecord(db::TRecordBuffer buffer) {
  PvynRecord record = AsRecord(buffer);
  if (record->RecordNo != -1) {
    FRecNo = record->RecordNo;
    return;
  }
  auto g = FCommon->Guard();
  int index = -1;
  FCurIndex->SearchRecord(record, index, true, false);
  if (index >= 0) FRecNo = index;
}

// --- counts and record numbers ------------------------------------------------------------

int TvynCustomMemTable::GetRecordCount() {
  if (!FIsOpen) db::DatabaseError(db::SDataSetClosed, this);
  if (!IsFiltered()) return FCurIndex->Count();

  // Filtered: count what the cursor would show, then put everything back.
  db::TTempStateGuard state(*this, db::dsBrowse);
  struct Restore {
    TvynCustomMemTable* table;
    int recNo;
    bool modified;
    PvynRecord scratch;
    ~Restore() {
      table->FRecNo = recNo;
      table->SetModified(modified);
      table->FCommon->_InternalFreeRecord(scratch, true, false);
    }
  } restore{this, FRecNo, Modified(), FCommon->_InternalAllocRecord()};

  int count = 0;
  InternalFirst();
  auto* buffer = reinterpret_cast<db::TRecordBuffer>(restore.scratch);
  while (GetRecord(buffer, db::gmNext, false) == db::grOK) ++count;
  return count;
}

int TvynCustomMemTable::GetRecNo() {
  if (!Active()) return -1;
  db::TRecordBuffer active = ActiveBuffer();
  if (active == nullptr || ActiveRecord() >= BufferRecordCount()) return -1;
  const int recordNo = AsRecord(active)->RecordNo;
  return recordNo < 0 ? -1 : recordNo + 1;
}

void TvynCustomMemTable::SetRecNoImpl(int value) {
  CheckActive();
  const int current = GetRecNo();
  if (value != current && value > 0 && value <= FCurIndex->Count()) MoveBy(value - current);
}

bool TvynCustomMemTable::IsSequenced() { return !Filtered(); }

// --- bookmarks ----------------------------------------------------------------------------

void TvynCustomMemTable::GetBookmarkData(db::TRecordBuffer buffer, db::TBookmark& data) {
  if (data.size() < sizeof(TvynBookmark)) data.resize(sizeof(TvynBookmark));
  const uint8_t* slot = BookmarkSlot(AsRecord(buffer));
  TvynBookmark bookmark{ReadInt32(slot + kSlotStoreRecord), FCommon->DataID(),
                        ReadInt32(slot + kSlotUniqueID)};
  std::memcpy(data.data(), &bookmark, sizeof bookmark);
}

void TvynCustomMemTable::SetBookmarkData(db::TRecordBuffer buffer, const db::TBookmark& data) {
  if (data.size() < sizeof(int32_t)) return;
  WriteInt32(BookmarkSlot(AsRecord(buffer)) + kSlotStoreRecord, ReadInt32(data.data()));
}

db::TBookmarkFlag TvynCustomMemTable::GetBookmarkFlag(db::TRecordBuffer buffer) {
  return static_cast<db::TBookmarkFlag>(BookmarkSlot(AsRecord(buffer))[kSlotFlag]);
}

void TvynCustomMemTable::SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag value) {
  BookmarkSlot(AsRecord(buffer))[kSlotFlag] = static_cast<uint8_t>(value);
}

namespace {

// The live store record a bookmark names, or null when the bookmark is stale
// (other data generation, record gone, or usDeleted).
PvynRecord BookmarkRecord(const TvynCommon& common, const db::TBookmark& bookmark) {
  if (bookmark.size() < sizeof(TvynBookmark)) return nullptr;
  TvynBookmark b;
  std::memcpy(&b, bookmark.data(), sizeof b);
  if (b.DataID != common.DataID()) return nullptr;
  PvynRecord record = common.ResolveStoreRecord(b.StoreRecord, b.UniqueRecordID);
  if (record == nullptr || record->Data == nullptr) return nullptr;
  if (record->UniqueRecordID != b.UniqueRecordID) return nullptr;
  if (record->UpdateStatus == db::usDeleted) return nullptr;
  return record;
}

}  // namespace

bool TvynCustomMemTable::BookmarkValid(const db::TBookmark& bookmark) {
  auto g = FCommon->Guard();
  return BookmarkRecord(*FCommon, bookmark) != nullptr;
}

int TvynCustomMemTable::CompareBookmarks(const db::TBookmark& b1, const db::TBookmark& b2) {
  auto g = FCommon->Guard();
  PvynRecord r1 = BookmarkRecord(*FCommon, b1);
  PvynRecord r2 = BookmarkRecord(*FCommon, b2);
  if (r1 == nullptr || r2 == nullptr) return 2;
  if (r1 == r2) return 0;
  if (!FCurIndex->IsRowOrder()) {
    const int d = FCurIndex->IndexCompareRecords(FCurIndex->IndexFieldList(), r1, r2, true, true,
                                                 false, false);
    if (d != 0) return Sign(d);
  }
  // Equal keys (or the row order): the positions the cursor shows them at. A record's
  // RecordNo is where it was placed last and goes stale as others are placed around it.
  auto positionOf = [this](PvynRecord record) {
    int position = -1;
    if (FCurIndex->IsRowOrder())
      FCurIndex->SearchRecordID(record->RecordID, position);
    else
      FCurIndex->SearchRecord(record, position, true, false);
    return position;
  };
  const int p1 = positionOf(r1);
  const int p2 = positionOf(r2);
  if (p1 >= 0 && p2 >= 0) return Sign(int64_t{p1} - p2);
  return Sign(int64_t{r1->RecordID} - r2->RecordID);
}

void TvynCustomMemTable::InternalGotoBookmark(const db::TBookmark& bookmark) {
  if (bookmark.empty()) throw EMemTableError(rtl::Format(SBookmarkNotFound, {-200}));
  auto g = FCommon->Guard();
  // A stale bookmark (record deleted, table emptied) or a record the current
  // index does not hold is an error: staying put silently would let a
  // following Edit or Delete act on another record. Callers that merely try
  // to restore a position check BookmarkValid first.
  PvynRecord record = BookmarkRecord(*FCommon, bookmark);
  int index = -1;
  if (record != nullptr) FCurIndex->SearchRecord(record, index, true, false);
  if (index < 0) db::DatabaseError(db::SRecordNotFound, this);
  FRecNo = index;
}

void TvynCustomMemTable::GotoCurrent(TvynCustomMemTable* DataSet) {
  if (DataSet == nullptr || !DataSet->Active() || DataSet->IsEmpty()) return;
  db::TRecordBuffer active = DataSet->ActiveBuffer();
  if (active == nullptr) return;
  // A RecordID means something only in the store it came from.
  if (&DataSet->Common() != FCommon) throw rtl::Exception(SRecordNotFound);
  CheckBrowseMode();
  int index = -1;
  bool accepted = false;
  {
    auto g = FCommon->Guard();
    FCurIndex->SearchRecordID(AsRecord(active)->RecordID, index);
    accepted = index >= 0 && index < FCurIndex->Count() &&
               (!IsFiltered() || FilterRecord(FCurIndex->Reference(index), false));
  }
  if (!accepted) throw rtl::Exception(SRecordNotFound);
  DoBeforeScroll();
  FRecNo = index;
  Resync(db::TResyncMode{db::rmExact, db::rmCenter});
  DoAfterScroll();
}

}  // namespace vyn
