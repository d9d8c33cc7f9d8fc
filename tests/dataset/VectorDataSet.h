// TVectorDataSet: a small dataset over rows held in a std::vector, for tests of
// the dataset framework and of code that drives datasets.
//
// Rows carry a unique id (1, 2, ... in order of creation) and the bytes of the
// data fields. A record buffer is
//   [0..3] row id (the bookmark: 4 bytes)   [4] bookmark flag   [5..7] unused
//   then, per data field (in FieldNo order): 1 null byte (1 = has value) + DataSize bytes
//   then the calculation area (CalcFieldsSize bytes, offsets from BindFields).
// The cursor (FCursor) is a row index; -1 stands before the first row and
// Rows().size() after the last. As in the engine, a failed step leaves the
// cursor where it was, and GetRecord in get mode current answers grError for a
// missing record.
//
// Filtering: while Filtered(), OnFilterRecord hides rows; FindFirst/FindNext/...
// apply OnFilterRecord even when Filtered() is false.
// Rows survive Close/Open. Header-only so that every test program can use it.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"

namespace dbtest {

using namespace db;

class TVectorDataSet : public TDataSet {
 public:
  struct Row {
    int32_t Id = 0;
    std::vector<uint8_t> Data;
  };

  explicit TVectorDataSet(rtl::TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TVectorDataSet() override {
    Destroying();
    Close();
  }

  // --- test helpers ---------------------------------------------------------------
  const std::vector<Row>& Rows() const { return FRows; }
  // Adds rows without fields data (ids only); allowed while open or closed.
  void AddRows(int count) {
    for (int i = 0; i < count; ++i) FRows.push_back(Row{FNextId++, std::vector<uint8_t>(FDataSize, 0)});
  }
  // Ids of the rows in order.
  std::vector<int> RowIds() const {
    std::vector<int> ids;
    for (const Row& r : FRows) ids.push_back(r.Id);
    return ids;
  }
  // Id of the record in ring buffer i / in the active buffer (-1 when empty).
  int BufferId(int i) const { return IdOf(Buffers(i)); }
  int CurrentId() const { return IsEmpty() ? -1 : IdOf(ActiveBuffer()); }
  int Cursor() const { return FCursor; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }

  bool IsSequenced() override { return !Filtered(); }
  bool BookmarkValid(const TBookmark& bookmark) override {
    return bookmark.size() == 4 && IndexOfId(IdFromBookmark(bookmark)) >= 0;
  }
  // Position order; 2 when either bookmark is invalid.
  int CompareBookmarks(const TBookmark& b1, const TBookmark& b2) override {
    if (!BookmarkValid(b1) || !BookmarkValid(b2)) return 2;
    int d = IndexOfId(IdFromBookmark(b1)) - IndexOfId(IdFromBookmark(b2));
    return (d > 0) - (d < 0);
  }
  void SetFiltered(bool value) override {
    if (Active()) CheckBrowseMode();
    TDataSet::SetFiltered(value);
    if (Active()) First();
  }

  bool GetFieldData(TField* field, void* buffer, bool nativeFormat = true) override {
    uint8_t* rec = StateBuffer();
    if (rec == nullptr) return false;
    uint8_t* slot = SlotOf(rec, field);
    if (slot == nullptr || slot[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }

  void SetFieldData(TField* field, const void* buffer, bool nativeFormat = true) override {
    TDataSetState state = State();
    bool calc = state == dsCalcFields || state == dsInternalCalc;
    if (!IsEditMode(state) && !calc) DatabaseError(SNotEditing, this);
    if (!calc && field->FieldKind() == fkData) field->Validate(buffer);
    uint8_t* slot = SlotOf(StateBuffer(), field);
    if (slot == nullptr) return;
    size_t size = static_cast<size_t>(field->DataSize());
    slot[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr)
      std::memcpy(slot + 1, buffer, size);
    else
      std::memset(slot + 1, 0, size);
    if (!calc && state != dsFilter) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  }

 protected:
  static constexpr int kHeader = 8;

  TRecordBuffer AllocRecordBuffer() override {
    return new uint8_t[static_cast<size_t>(GetRecordSize())]();
  }
  void FreeRecordBuffer(TRecordBuffer& buffer) override {
    delete[] buffer;
    buffer = nullptr;
  }
  int GetRecordSize() override { return kHeader + static_cast<int>(FDataSize) + CalcFieldsSize(); }
  void InternalInitRecord(TRecordBuffer buffer) override {
    std::memset(buffer, 0, static_cast<size_t>(GetRecordSize()));
  }

  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    int n = static_cast<int>(FRows.size());
    switch (mode) {
      case gmCurrent:
        if (FCursor < 0 || FCursor >= n || (Filtered() && !Accepts(FCursor))) return grError;
        break;
      case gmNext: {
        int i = FCursor + 1;
        while (i < n && Filtered() && !Accepts(i)) ++i;
        if (i >= n) return grEOF;
        FCursor = i;
        break;
      }
      case gmPrior: {
        int i = std::min(FCursor, n) - 1;
        while (i >= 0 && Filtered() && !Accepts(i)) --i;
        if (i < 0) return grBOF;
        FCursor = i;
        break;
      }
    }
    Fill(buffer, FRows[static_cast<size_t>(FCursor)]);
    GetCalcFields(buffer);
    return grOK;
  }

  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = static_cast<int>(FRows.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override {
    int i = IndexOfId(IdOf(buffer));
    if (i >= 0) FCursor = i;
  }
  int GetRecordCount() override {
    CheckActive();
    if (!Filtered()) return static_cast<int>(FRows.size());
    int count = 0;
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i) count += Accepts(i) ? 1 : 0;
    return count;
  }
  int GetRecNo() override {
    if (!Active() || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return -1;
    int i = IndexOfId(IdOf(ActiveBuffer()));
    return i < 0 ? -1 : i + 1;
  }
  void SetRecNoImpl(int value) override {
    CheckActive();
    int current = GetRecNo();
    if (value != current && value > 0 && value <= static_cast<int>(FRows.size()))
      MoveBy(value - current);
  }
  bool FindRecord(bool restart, bool goForward) override {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    UpdateCursorPos();
    CursorPosChanged();
    int n = static_cast<int>(FRows.size());
    int i = goForward ? (restart ? 0 : FCursor + 1) : (restart ? n - 1 : FCursor - 1);
    while (i >= 0 && i < n && !Accepts(i)) i += goForward ? 1 : -1;
    if (i >= 0 && i < n) {
      FCursor = i;
      Resync({rmExact, rmCenter});
      SetFound(true);
    }
    if (Found()) DoAfterScroll();
    return Found();
  }

  void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) override {
    data.resize(4);
    std::memcpy(data.data(), buffer, 4);
  }
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override {
    if (data.size() == 4) std::memcpy(buffer, data.data(), 4);
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override {
    return static_cast<TBookmarkFlag>(buffer[4]);
  }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override { buffer[4] = value; }
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    int i = bookmark.size() == 4 ? IndexOfId(IdFromBookmark(bookmark)) : -1;
    if (i >= 0) FCursor = i;
  }

  void InternalOpen() override {
    FieldDefs().Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Data fields in FieldNo order, each a null byte and its value.
    FOffsets.clear();
    FDataSize = 0;
    for (TField* field : Fields()) {
      if (field->FieldNo() <= 0) continue;
      if (static_cast<size_t>(field->FieldNo()) >= FOffsets.size())
        FOffsets.resize(static_cast<size_t>(field->FieldNo()) + 1, -1);
      FOffsets[static_cast<size_t>(field->FieldNo())] = static_cast<int>(FDataSize);
      FDataSize += static_cast<size_t>(field->DataSize()) + 1;
    }
    for (Row& row : FRows) row.Data.resize(FDataSize, 0);
    SetBookmarkSize(4);
    FCursor = -1;
    FOpen = true;
  }
  void InternalClose() override {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FOpen = false;
    FCursor = -1;
  }
  bool IsCursorOpen() override { return FOpen; }
  bool GetCanModify() override { return !FReadOnly; }

  void InternalPost() override {
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsEdit) {
      Store(buffer, FRows[static_cast<size_t>(FCursor)]);
      return;
    }
    Row row{FNextId++, {}};
    Store(buffer, row);
    PlaceNew(std::move(row), GetBookmarkFlag(buffer) == bfEOF);
  }
  void InternalAddRecord(TRecordBuffer buffer, bool append) override {
    Row row{FNextId++, {}};
    Store(buffer, row);
    PlaceNew(std::move(row), append);
  }
  void InternalDelete() override { FRows.erase(FRows.begin() + FCursor); }
  void ClearCalcFields(TRecordBuffer buffer) override {
    if (CalcFieldsSize() > 0)
      std::memset(buffer + kHeader + FDataSize, 0, static_cast<size_t>(CalcFieldsSize()));
  }

 private:
  static int IdOf(const uint8_t* buffer) {
    int32_t id;
    std::memcpy(&id, buffer, 4);
    return id;
  }
  static int IdFromBookmark(const TBookmark& b) {
    int32_t id;
    std::memcpy(&id, b.data(), 4);
    return id;
  }
  int IndexOfId(int id) const {
    for (size_t i = 0; i < FRows.size(); ++i)
      if (FRows[i].Id == id) return static_cast<int>(i);
    return -1;
  }
  void Fill(TRecordBuffer buffer, const Row& row) {
    std::memset(buffer, 0, static_cast<size_t>(GetRecordSize()));
    std::memcpy(buffer, &row.Id, 4);
    buffer[4] = bfCurrent;
    size_t n = std::min(row.Data.size(), FDataSize);
    if (n > 0) std::memcpy(buffer + kHeader, row.Data.data(), n);
  }
  void Store(TRecordBuffer buffer, Row& row) {
    row.Data.assign(buffer + kHeader, buffer + kHeader + FDataSize);
  }
  // A new row goes before the cursor's row (or at the end); the cursor follows it.
  void PlaceNew(Row row, bool atEnd) {
    int at = atEnd ? static_cast<int>(FRows.size())
                   : std::clamp(FCursor, 0, static_cast<int>(FRows.size()));
    FRows.insert(FRows.begin() + at, std::move(row));
    FCursor = at;
  }
  uint8_t* StateBuffer() {
    switch (State()) {
      case dsCalcFields:
      case dsInternalCalc:
        return CalcBuffer();
      case dsFilter:
        return FFilterBuffer.data();
      default:
        return IsEmpty() && !IsEditMode(State()) ? nullptr : ActiveBuffer();
    }
  }
  uint8_t* SlotOf(uint8_t* rec, TField* field) {
    if (rec == nullptr) return nullptr;
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
      return rec + kHeader + FDataSize + field->Offset();
    size_t no = static_cast<size_t>(field->FieldNo());
    if (no >= FOffsets.size() || FOffsets[no] < 0) return nullptr;
    return rec + kHeader + FOffsets[no];
  }
  bool Accepts(int index) {
    if (!OnFilterRecord()) return true;
    FFilterBuffer.assign(static_cast<size_t>(GetRecordSize()), 0);
    Fill(FFilterBuffer.data(), FRows[static_cast<size_t>(index)]);
    TTempStateGuard guard(*this, dsFilter);
    bool accept = true;
    OnFilterRecord()(this, accept);
    return accept;
  }

  std::vector<Row> FRows;
  std::vector<int> FOffsets;  // by FieldNo: offset of the null byte in the data area
  std::vector<uint8_t> FFilterBuffer;
  size_t FDataSize = 0;
  int FCursor = -1;
  int32_t FNextId = 1;
  bool FOpen = false;
  bool FReadOnly = false;
};

}  // namespace dbtest
