// TDataSet: the ring of record buffers (see the invariants in DataSet.h).
#include <algorithm>

#include "dataset/DataLink.h"
#include "dataset/DataSet.h"

namespace db {

// Gives each ring slot a null buffer here; SetBufListSize stores every result it gets as a slot,
// just as returned.
TRecordBuffer TDataSet::AllocRecordBuffer() { return nullptr; }

// Only clears the caller's reference; SetBufListSize calls this for each slot it pops when the
// list shrinks.
void TDataSet::FreeRecordBuffer(TRecordBuffer& buffer) { buffer = nullptr; }

// Returns null while the ring has no slots; otherwise the slot at FActiveRecord.
TRecordBuffer TDataSet::ActiveBuffer() const {
  if (FBuffers.empty()) return nullptr;
  return FBuffers[static_cast<size_t>(FActiveRecord)];
}

// The slot just past the held records is the spare: GetNextRecord, GetPriorRecord and Resync fetch
// into FBuffers[FRecordCount] before moving it into place.
TRecordBuffer TDataSet::TempBuffer() const {
  if (FBuffers.empty()) return nullptr;
  return FBuffers[static_cast<size_t>(FRecordCount)];
}

// A negative size counts as 0; shrinking pops from the back and frees each popped slot, growing
// appends freshly allocated slots.
void TDataSet::SetBufListSize(int value) {
  size_t size = static_cast<size_t>(std::max(value, 0));
  if (FBuffers.size() == size) return;
  if (FBuffers.size() > size) {
    while (FBuffers.size() > size) {
      TRecordBuffer b = FBuffers.back();
      FBuffers.pop_back();
      FreeRecordBuffer(b);
    }
    return;
  }
  FBuffers.reserve(size);
  while (FBuffers.size() < size) FBuffers.push_back(AllocRecordBuffer());
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Moves the buffer at curIndex to newIndex, shifting the ones between.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  // Example with [A,B,C,D]: MoveBuffer(0,3) rotates to [B,C,D,A], and MoveBuffer(3,0) rotates to
  // [D,A,B,C].
  if (curIndex == newIndex) return;
  auto first = FBuffers.begin();
  if (curIndex < newIndex)
    std::rotate(first + curIndex, first + curIndex + 1, first + newIndex + 1);
  else
    std::rotate(first + newIndex, first + curIndex, first + curIndex + 1);
}

// Puts the cursor on the record held in slot index, chosen by its bookmark flag: bfBOF and bfEOF
// go to the ends. It is a no-op when the cursor already stands there, so CursorPosChanged must run
// before the next call if the cursor moved.
void TDataSet::SetCurrentRecord(int index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Fetches the record after the last held one into the spare slot, first moving the cursor to that
// last record.
bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    // A new record at the end stands for the cursor's own position.
    if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  // The first record fetched makes the ring one active record.
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // Ring full: the first record drops out, the fetched one joins at the end.
    MoveBuffer(0, FRecordCount);
  }
  // After a full-ring shift FActiveRecord is unchanged but now names the following record; MoveBy
  // counts that as a scroll.
  FCurrentRecord = FRecordCount - 1;
  return true;
}

// Example of a full ring [A,B,C] plus new spare N: MoveBuffer gives [N,A,B,C], and C now sits in
// the spare place and falls out. When the ring is not full, FActiveRecord grows by one so the same
// record stays active.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The fetched record joins at the front; a full ring drops its last one.
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

// Fills the ring until it is full or the fetch fails; returns how many records were added.
int TDataSet::GetNextRecords() {
  int n = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++n;
  return n;
}

// Reads the cursor record into the spare slot; rmExact raises when it is gone, otherwise the next
// or prior record stands in, and if none exists the ring is emptied.
void TDataSet::Resync(TResyncMode mode) {
  TRecordBuffer spare = FBuffers[static_cast<size_t>(FRecordCount)];
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK &&
             GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // Example: with rmCenter and FBufferCount 5, up to 2 records come before it; otherwise it keeps
  // its old row FActiveRecord.
  int count = mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  // The fetched record moves to the front and becomes the one active record.
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  // The destructor sends deDataSetChange even when a fetch below throws.
  struct ChangeOnExit {
    TDataSet* ds;
    ~ChangeOnExit() { ds->DataEvent(deDataSetChange, 0); }
  } notify{this};
  while (count > 0 && GetPriorRecord()) --count;
  // Fills rows after it, then fills before it again when the records after ran out.
  GetNextRecords();
  GetPriorRecords();
}

// Shifts every active link's window by delta; zero changes nothing.
void TDataSet::AdjustFirstRecord(int delta) {
  if (delta == 0) return;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks)
      if (link->Active()) link->FFirstRecord += delta;
}

void TDataSet::SetBufferCount(int value) {
  // At least one buffer is always kept.
  value = std::max(value, 1);
  if (value == FBufferCount) return;
  if (FRecordCount > value) {
    // Shrinking below the held records: keep a window that still holds the
    // active record (as its last one when it lies beyond the new size).
    int drop = std::max(0, FActiveRecord - value + 1);
    // Example: 10 records, active 7, new size 4: drop = 4, so records 4..7 stay and record 7
    // becomes the last one (index 3).
    auto first = FBuffers.begin();
    std::rotate(first, first + drop, first + FRecordCount);
    // Records rotated past the new size are spares now; FActiveRecord falls by drop.
    FRecordCount = std::min(FRecordCount - drop, value);
    FActiveRecord -= drop;
    CursorPosChanged();
    AdjustFirstRecord(-drop);
  }
  // Buffers beyond the new size are spares now; SetBufListSize frees them.
  SetBufListSize(value + 1);
  // Refills only once opening has finished; the records fetched before the first one shift each
  // link's first record by their count.
  FBufferCount = value;
  if (IsCursorOpen() && FInternalOpenComplete) {
    GetNextRecords();
    AdjustFirstRecord(GetPriorRecords());
  }
}

// The ring takes the largest buffer count asked for by any link of any source, at least 1.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  int count = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks) count = std::max(count, link->FBufferCount);
  SetBufferCount(count);
}

}  // namespace db

