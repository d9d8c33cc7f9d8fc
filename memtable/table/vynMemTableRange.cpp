// TvynCustomMemTable, ranges: a range is an extra sorted index named
// "__MT__RANGE_" on the current index, holding the records between copies of
// the start and end keys (inclusive; key fields left null impose no bound,
// through mtcoIgnoreNullKey), made current while it lasts. Cancelling frees it
// and its base becomes current again.
//
// FRangeIndex is owned by the index set (and listed among its base's
// dependants); IndexRemoved clears FRangeIndex whichever of the two frees it.
#include <memory>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/Variant.h"

namespace vyn {

// Copies the current index's fields into FIndexList so that key state edits exactly those fields;
// n picks key buffer 1 (start) or 2 (end), and Clear empties it first (Set...) or keeps its values
// (Edit...).
void TvynCustomMemTable::EnterRangeKey(int n, bool Clear) {
  FCurIndex->IndexFieldList().AssignTo(FIndexList);
  EnterKeyState(n, Clear);
}

void TvynCustomMemTable::SetRangeStart() { EnterRangeKey(1, true); }

void TvynCustomMemTable::SetRangeEnd() { EnterRangeKey(2, true); }

void TvynCustomMemTable::EditRangeStart() { EnterRangeKey(1, false); }

void TvynCustomMemTable::EditRangeEnd() { EnterRangeKey(2, false); }

void TvynCustomMemTable::MakeRangeIndex(const rtl::String& Fields, PvynRecord StartKey,
                                        PvynRecord EndKey) {
  // The old range goes first, so FCurIndex is then its base and the new range is built on that
  // base rather than stacked on the old range.
  DropRangeIndex();
  TvynMemTableCompareOptions options;
  options.Include(mtcoIgnoreNullKey);
  auto index = std::make_unique<TvynIndex>(FCurIndex, kRangeIndexName, this, Fields, options,
                                           mtitSorted);
  index->SetRangeStartKey(StartKey);
  index->SetRangeEndKey(EndKey);
  index->Rebuild();
  TvynIndex* range = index.release();
  FIndexes->AddIndex(range);
  FRangeIndex = range;
  SwitchToIndex(range);
}

void TvynCustomMemTable::DropRangeIndex() {
  if (FRangeIndex == nullptr) return;
  FIndexes->DeleteIndex(FRangeIndex);
  FRangeIndex = nullptr;
  if (Active()) First();
}

void TvynCustomMemTable::ApplyRange() {
  LeaveKeyState();
  CheckBrowseMode();
  MakeRangeIndex(FIndexFieldNames, FKeyBuffers[1], FKeyBuffers[2]);
}

void TvynCustomMemTable::CancelRange() {
  if (FRangeIndex == nullptr) return;
  // The record ID is taken before the range is dropped, because the base index orders records
  // differently and DropRangeIndex moves to the first record.
  int32_t rememberedID = -1;
  if (Active() && !IsEmpty() && ActiveBuffer() != nullptr)
    rememberedID = AsRecord(ActiveBuffer())->RecordID;
  DropRangeIndex();
  if (!Active() || rememberedID < 0) return;
  int position = -1;
  {
    auto g = FCommon->Guard();
    // The search and filter check run under FCommon's guard; a record that is missing or filtered
    // out leaves the cursor where First put it.
    FCurIndex->SearchRecordID(rememberedID, position);
    if (position >= 0 && IsFiltered() && !FilterRecord(FCurIndex->Reference(position), false))
      position = -1;
  }
  if (position < 0) return;
  FRecNo = position;
  CursorPosChanged();
  // Exact and centred resync keeps the found record in the middle of the visible buffers.
  Resync(db::TResyncMode{db::rmExact, db::rmCenter});
}

void TvynCustomMemTable::SetRange(const std::vector<rtl::Variant>& StartValues,
                                  const std::vector<rtl::Variant>& EndValues) {
  CheckBrowseMode();
  DropRangeIndex();
  // Fields are filled in index order. Extra values are ignored, and missing ones stay cleared,
  // which imposes no bound. Example: with an index on A,B and StartValues {1}, the start key is
  // A=1 with B null, so the range starts at the first A=1 record whatever its B.
  auto fill = [this](const std::vector<rtl::Variant>& values) {
    for (int i = 0; i < FIndexList.Count(); ++i) {
      db::TField* field = FIndexList.Fields(i);
      field->Clear();
      if (static_cast<size_t>(i) < values.size()) field->SetAsVariant(values[static_cast<size_t>(i)]);
    }
  };
  SetRangeStart();
  fill(StartValues);
  SetRangeEnd();
  fill(EndValues);
  ApplyRange();
}

void TvynCustomMemTable::SetRange(const rtl::String& AFields,
                                  const std::vector<rtl::Variant>& StartValues,
                                  const std::vector<rtl::Variant>& EndValues) {
  // This form builds the key records directly from AFields through PopulateField, leaving
  // FIndexList and key state untouched; only primary fields receive values.
  DropRangeIndex();
  TvynFieldList list;
  list.Build(this, AFields);
  SelectKeyBuffer(1, true);
  SelectKeyBuffer(2, true);
  for (int i = 0; i < list.PrimaryCount(); ++i) {
    const size_t k = static_cast<size_t>(i);
    PopulateField(FKeyBuffers[1], list.Fields(i), k < StartValues.size() ? StartValues[k] : rtl::Null());
    PopulateField(FKeyBuffers[2], list.Fields(i), k < EndValues.size() ? EndValues[k] : rtl::Null());
  }
  MakeRangeIndex(AFields, FKeyBuffers[1], FKeyBuffers[2]);
}

int TvynCustomMemTable::DeleteRange(const rtl::String& AFields,
                                    const std::vector<rtl::Variant>& StartValues,
                                    const std::vector<rtl::Variant>& EndValues) {
  // The destructor cancels the range however DeleteRecords ends, even when it throws; errors from
  // CancelRange are swallowed because a destructor must not throw.
  struct Cancel {
    TvynCustomMemTable* table;
    ~Cancel() {
      try {
        table->CancelRange();
      } catch (...) {
      }
    }
  } cancel{this};
  SetRange(AFields, StartValues, EndValues);
  return DeleteRecords();
}

bool TvynCustomMemTable::RangeActive() const {
  // True only while the range index itself is current, not while another index is current on top
  // of it.
  return FCurIndex != nullptr && FCurIndex->Name() == kRangeIndexName;
}

}  // namespace vyn
