// TFDDataSet: the record-buffer protocol over the fetched rows, bookmarks,
// field values and blob streams.
#include "phrasedb/FDDataSet.h"

#include <algorithm>
#include <cstring>

#include "dataset/Field.h"
#include "rtl/CodePage.h"
#include "rtl/Stream.h"
#include "rtl/TextBytes.h"

namespace phrasedb {

namespace {

// A read-only stream over a value of the fetched rows. It keeps the row set
// alive, so it stays readable after the dataset closes; values that need a
// conversion (text, held as UTF-8) are held as a converted copy instead.
class TFDBlobStream : public rtl::TStream {
 public:
  // Holding the row set keeps the bytes FData views alive for as long as the stream lives, even
  // after the dataset closes. Because OwnRows copies a row set that a stream shares instead of
  // changing it, the stream keeps showing the values it was opened on.
  TFDBlobStream(std::shared_ptr<const TFDRowSet> rows, std::string_view bytes)
      : FRows(std::move(rows)), FData(bytes) {}
  // FOwned is declared before FData, so it is filled before FData is made to view it. The stream
  // then reads its own converted copy, not the row set.
  explicit TFDBlobStream(std::string owned) : FOwned(std::move(owned)), FData(FOwned) {}
  // An empty stream: Size is 0 and every Read returns 0. It stands for a null value or a field
  // that has no column.
  TFDBlobStream() = default;

  // Copies at most the bytes left after FPosition. For example, with 10 bytes, position 8 and
  // count 5, n is 2 and the position becomes 10. Seek does not clamp, so a negative position or
  // one past the end reads nothing.
  int64_t Read(void* buffer, int64_t count) override {
    int64_t size = static_cast<int64_t>(FData.size());
    if (count <= 0 || FPosition < 0 || FPosition >= size) return 0;
    int64_t n = std::min(count, size - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
  }
  // Fetched values are read-only: nothing is transferred (WriteBuffer raises).
  int64_t Write(const void*, int64_t) override { return 0; }
  // Any position is accepted, even before 0 or past the end; Read treats those as the end.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    switch (origin) {
      case rtl::soBeginning: FPosition = offset; break;
      case rtl::soCurrent: FPosition += offset; break;
      case rtl::soEnd: FPosition = static_cast<int64_t>(FData.size()) + offset; break;
    }
    return FPosition;
  }
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

 private:
  std::shared_ptr<const TFDRowSet> FRows;
  std::string FOwned;
  std::string_view FData;  // views FOwned or a cell of FRows
  int64_t FPosition = 0;
};

}  // namespace
// ---------------------------------------------------------------- buffers -------

db::TRecordBuffer TFDDataSet::AllocRecordBuffer() {
  // From the pool: a list over every record holds one buffer per record.
  db::TRecordBuffer buffer =
      FBufferPool.Alloc(sizeof(TFDRecordHeader) + static_cast<size_t>(CalcFieldsSize()));
  // Row -1 names no row, so CurrentRow answers -1 for this buffer until GetRecord fills it.
  Header(buffer)->Row = -1;
  Header(buffer)->Flag = db::bfCurrent;
  return buffer;
}

void TFDDataSet::FreeRecordBuffer(db::TRecordBuffer& buffer) { FBufferPool.Free(buffer); }

// Only the header is counted; the calculation area that follows it is sized by CalcFieldsSize in
// AllocRecordBuffer.
int TFDDataSet::GetRecordSize() { return static_cast<int>(sizeof(TFDRecordHeader)); }

// Zeroing the area clears each calculated field's flag byte, so GetFieldData reads every such
// field as null until SetFieldData stores a value.
void TFDDataSet::ClearCalcFields(db::TRecordBuffer buffer) {
  if (CalcFieldsSize() > 0)
    std::memset(buffer + sizeof(TFDRecordHeader), 0, static_cast<size_t>(CalcFieldsSize()));
}

// In a single pass FCursor is a row number, not a position in FVisible. gmNext reads one more row
// from the stream when the next row has not been read yet. For example, with the cursor at -1 and
// 0 rows read, Next reads row 0. gmPrior only moves among rows already read.
db::TGetResult TFDDataSet::GetStreamRecord(db::TRecordBuffer buffer, db::TGetMode mode,
                                           bool doCheck) {
  // FCursor is a row number: -1 before the first, RowsRead() after the last
  // once the stream is done.
  int32_t row = -1;
  switch (mode) {
    case db::gmNext:
      row = FCursor + 1;
      // The next row is not read yet: the stream fetches it. When the result is exhausted, the
      // cursor stands on the EOF crack, which equals the number of rows read.
      if (row >= FStream->RowsRead()) {
        if (!FStream->Next(FRows)) {
          FCursor = FStream->RowsRead();
          return db::grEOF;
        }
        row = FStream->RowsRead() - 1;
      }
      break;
    case db::gmPrior:
      if (FCursor <= 0) {
        FCursor = -1;
        return db::grBOF;
      }
      // From the EOF crack (FCursor equals RowsRead, say 5) this gives row 4; from row 3 it gives
      // row 2.
      row = std::min(FCursor, FStream->RowsRead()) - 1;
      break;
    case db::gmCurrent:
      if (FCursor < 0 || FCursor >= FStream->RowsRead()) return db::grError;
      row = FCursor;
      break;
  }
  // The stream keeps only the first row and the current one, so going back to any other row ends
  // the single pass. GetRecord then repeats the same move over all held rows, with the cursor kept
  // where it was.
  if (FStream->Slot(row) < 0) {
    HoldAllRows();
    return GetRecord(buffer, mode, doCheck);
  }
  FCursor = row;
  TFDRecordHeader* header = Header(buffer);
  header->Row = row;
  header->Flag = db::bfCurrent;
  GetCalcFields(buffer);
  return db::grOK;
}

// FCursor is a position in FVisible, while the buffer stores the row number (FVisible[FCursor]).
// Buffers and bookmarks therefore keep naming the same row when a filter change reorders
// positions. From the EOF crack n, gmPrior goes to position n-1.
db::TGetResult TFDDataSet::GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) {
  if (FStream) return GetStreamRecord(buffer, mode, doCheck);
  const int n = static_cast<int>(FVisible.size());
  switch (mode) {
    case db::gmNext:
      if (FCursor >= n - 1) {
        FCursor = n;
        return db::grEOF;
      }
      ++FCursor;
      break;
    case db::gmPrior:
      if (FCursor <= 0) {
        FCursor = -1;
        return db::grBOF;
      }
      FCursor = std::min(FCursor, n) - 1;
      break;
    case db::gmCurrent:
      if (FCursor < 0 || FCursor >= n) return db::grError;
      break;
  }
  TFDRecordHeader* header = Header(buffer);
  header->Row = FVisible[static_cast<size_t>(FCursor)];
  header->Flag = db::bfCurrent;
  GetCalcFields(buffer);
  return db::grOK;
}

// The BOF crack: the next gmNext reads position 0, or row 0 in a single pass.
void TFDDataSet::InternalFirst() { FCursor = -1; }

void TFDDataSet::InternalLast() {
  HoldAllRows();  // the last row's number is known only then
  // The EOF crack; the gmPrior that follows returns the last visible row.
  FCursor = static_cast<int>(FVisible.size());
}

void TFDDataSet::InternalSetToRecord(db::TRecordBuffer buffer) {
  // The buffer holds a row number, but the cursor needs its position. A row that is no longer
  // visible leaves the cursor unchanged.
  int pos = PositionOf(Header(buffer)->Row);
  if (pos >= 0) RowOf(pos);  // the row must be there to be read
  if (pos >= 0) FCursor = pos;
}

int TFDDataSet::PositionOf(int32_t row) const {
  // In a single pass the position is the row number itself. Otherwise a binary search works
  // because FVisible is ascending: with FVisible {2, 5, 9}, row 5 gives 1 and row 6 gives -1.
  if (FStream) return row >= 0 && row < FStream->RowsRead() ? row : -1;
  auto it = std::lower_bound(FVisible.begin(), FVisible.end(), row);
  if (it == FVisible.end() || *it != row) return -1;
  return static_cast<int>(it - FVisible.begin());
}

int TFDDataSet::GetRecordCount() {
  CheckActive();
  // A single pass knows only the rows read so far, so it asks SQLite with CountText instead.
  if (FStream) return FStream->CountRows(CountText());
  return static_cast<int>(FVisible.size());
}

int TFDDataSet::GetRecNo() {
  // RecNo is the 1-based visible position. It is -1 when the dataset is closed or empty, or when
  // the active row is not visible.
  if (!Active() || IsEmpty()) return -1;
  int pos = PositionOf(Header(ActiveBuffer())->Row);
  return pos < 0 ? -1 : pos + 1;
}

void TFDDataSet::SetRecNoImpl(int value) {
  CheckBrowseMode();
  // The whole result must be held before FVisible's size is a valid range and before any target
  // row can be read.
  HoldAllRows();
  // A value out of range or equal to the current RecNo returns without firing the scroll events.
  // Otherwise value 3 puts the cursor at position 2, and Resync centres it.
  if (value < 1 || value > static_cast<int>(FVisible.size()) || value == GetRecNo()) return;
  DoBeforeScroll();
  FCursor = value - 1;
  Resync({db::rmCenter});
  DoAfterScroll();
}

// ---------------------------------------------------------------- bookmarks -----

void TFDDataSet::GetBookmarkData(db::TRecordBuffer buffer, db::TBookmark& data) {
  // The layout is the row number, then the generation of this opening; DecodeBookmark checks both.
  data.resize(kBookmarkSize);
  int32_t row = Header(buffer)->Row;
  std::memcpy(data.data(), &row, 4);
  std::memcpy(data.data() + 4, &FGeneration, 4);
}

void TFDDataSet::SetBookmarkData(db::TRecordBuffer buffer, const db::TBookmark& data) {
  // Only the row is kept in the buffer. The generation is not stored per record, and data shorter
  // than 4 bytes leaves the row unchanged.
  if (data.size() >= 4) std::memcpy(&Header(buffer)->Row, data.data(), 4);
}

db::TBookmarkFlag TFDDataSet::GetBookmarkFlag(db::TRecordBuffer buffer) {
  return Header(buffer)->Flag;
}

void TFDDataSet::SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag value) {
  Header(buffer)->Flag = value;
}

bool TFDDataSet::DecodeBookmark(const db::TBookmark& bookmark, int32_t& row) const {
  if (!FRows || bookmark.size() != kBookmarkSize) return false;
  uint32_t generation = 0;
  std::memcpy(&row, bookmark.data(), 4);
  std::memcpy(&generation, bookmark.data() + 4, 4);
  // The row must fall within the known rows; whether it is visible is checked separately, by
  // PositionOf.
  return generation == FGeneration && row >= 0 && row < RowsKnown();
}

void TFDDataSet::InternalGotoBookmark(const db::TBookmark& bookmark) {
  int32_t row = -1;
  int pos = DecodeBookmark(bookmark, row) ? PositionOf(row) : -1;
  // A bookmark of another opening, one out of range, or one whose row the filter hides raises
  // here.
  if (pos < 0) db::DatabaseError(db::SBookmarkNotFound, this);
  RowOf(pos);  // the row must be there to be read
  FCursor = pos;
}

bool TFDDataSet::BookmarkValid(const db::TBookmark& bookmark) {
  int32_t row = -1;
  // A closed dataset answers false before the bookmark is decoded.
  return Active() && DecodeBookmark(bookmark, row) && PositionOf(row) >= 0;
}

// Only row numbers are compared, and the generation is ignored. Since visible rows are in
// ascending row order, this matches the dataset's order. Bookmarks of another size fall back to
// the base comparison.
int TFDDataSet::CompareBookmarks(const db::TBookmark& b1, const db::TBookmark& b2) {
  if (b1.size() != kBookmarkSize || b2.size() != kBookmarkSize)
    return db::TDataSet::CompareBookmarks(b1, b2);
  int32_t r1 = 0, r2 = 0;
  std::memcpy(&r1, b1.data(), 4);
  std::memcpy(&r2, b2.data(), 4);
  return r1 < r2 ? -1 : (r1 > r2 ? 1 : 0);
}

// ---------------------------------------------------------------- field values --

db::TRecordBuffer TFDDataSet::CurrentBuffer() const {
  // While calculated fields are computed, CalcBuffer is the record being filled.
  if (State() == db::dsCalcFields) return CalcBuffer();
  if (IsEmpty()) return nullptr;
  return ActiveBuffer();
}

int32_t TFDDataSet::CurrentRow() const {
  if (!FRows) return -1;
  // While OnFilterRecord runs, fields read the row under test, FFilterRow, instead of a buffer.
  if (State() == db::dsFilter) return FFilterRow;
  db::TRecordBuffer buffer = CurrentBuffer();
  // A buffer flagged anything but bfCurrent stands for no fetched row, so its data fields read as
  // null unless a pending value is set.
  if (buffer == nullptr || Header(buffer)->Flag != db::bfCurrent) return -1;
  int32_t row = Header(buffer)->Row;
  return row >= 0 && row < RowsKnown() ? row : -1;
}

// Data fields are answered by the pending value when there is one, and by the fetched cell
// otherwise. A blob field only reports whether it is non-null; its bytes come through
// CreateBlobStream. A null buffer asks only for nullness.
bool TFDDataSet::GetFieldData(db::TField* field, void* buffer, bool nativeFormat) {
  if (!FRows || field == nullptr) return false;
  if (field->FieldNo() <= 0) {
    // Calculated and lookup fields: a null flag byte, then the value.
    if (State() == db::dsFilter) return false;
    db::TRecordBuffer record = CurrentBuffer();
    if (record == nullptr) return false;
    // The calculated field's slot is a flag byte at its Offset, followed by DataSize bytes of
    // value.
    const uint8_t* p = record + sizeof(TFDRecordHeader) + field->Offset();
    if (p[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, p + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }
  int column = field->FieldNo() - 1;
  if (column >= FRows->ColumnCount()) return false;
  if (const TFDValue* pending = PendingValue(column)) {
    if (pending->Kind == TFDCellKind::Null) return false;
    if (buffer == nullptr || field->IsBlob()) return true;
    // A pending value can only be passed through the buffer for large int and float fields.
    if (field->DataType() == db::ftLargeint) std::memcpy(buffer, &pending->Int, sizeof pending->Int);
    else if (field->DataType() == db::ftFloat) std::memcpy(buffer, &pending->Float, sizeof pending->Float);
    else return false;
    return true;
  }
  int32_t row = CurrentRow();
  if (row < 0) return false;
  const int slot = RowOf(row);  // may replace FRows: before FRows is read
  const TFDCell cell = FRows->Cell(slot, column);
  if (cell.Kind == TFDCellKind::Null) return false;
  if (buffer == nullptr || field->IsBlob()) return true;
  switch (field->DataType()) {
    case db::ftLargeint: {
      // An integer field shown over a float cell truncates it (2.9 gives 2). A text or blob cell
      // gives 0, but not null.
      int64_t v = cell.Kind == TFDCellKind::Integer ? cell.Int
                  : cell.Kind == TFDCellKind::Float ? static_cast<int64_t>(cell.Float)
                                                    : 0;
      std::memcpy(buffer, &v, sizeof v);
      return true;
    }
    case db::ftFloat: {
      double v = cell.Kind == TFDCellKind::Float     ? cell.Float
                 : cell.Kind == TFDCellKind::Integer ? static_cast<double>(cell.Int)
                                                     : 0.0;
      std::memcpy(buffer, &v, sizeof v);
      return true;
    }
    default:
      // Binding admits only the column types above and blobs.
      return false;
  }
}

// There are three cases. During calculation, the value goes to the calc area, and a null buffer
// clears the flag. While editing, it becomes the column's pending value. Anything else raises the
// read-only error.
void TFDDataSet::SetFieldData(db::TField* field, const void* buffer, bool nativeFormat) {
  if (field != nullptr && field->FieldNo() <= 0 && State() == db::dsCalcFields &&
      CalcBuffer() != nullptr) {
    uint8_t* p = CalcBuffer() + sizeof(TFDRecordHeader) + field->Offset();
    p[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(p + 1, buffer, static_cast<size_t>(field->DataSize()));
    return;
  }
  if (field != nullptr && field->FieldNo() > 0 && IsEditing(State()) && FEdit &&
      field->FieldNo() <= FRows->ColumnCount()) {
    TFDValue value;
    // A null buffer, or any other type, leaves the value default-constructed, the same form
    // KeyValue gives a null key.
    if (buffer != nullptr && field->DataType() == db::ftLargeint) {
      value.Kind = TFDCellKind::Integer;
      std::memcpy(&value.Int, buffer, sizeof value.Int);
    } else if (buffer != nullptr && field->DataType() == db::ftFloat) {
      value.Kind = TFDCellKind::Float;
      std::memcpy(&value.Float, buffer, sizeof value.Float);
    }
    // Validate runs before the slot is changed, so a validation that raises leaves the pending
    // value as it was.
    field->Validate(buffer);
    SetPendingValue(field->FieldNo() - 1, std::move(value));
    DataEvent(db::deFieldChange, reinterpret_cast<intptr_t>(field));
    return;
  }
  db::DatabaseError(db::SDataSetReadOnly, this);
}

// Answers false for anything but a fetched, well-formed UTF-8 text cell of a wide memo field,
// including while a value is pending.
bool TFDDataSet::GetTextUtf8(db::TField* field, std::string_view& value) {
  if (!FRows || field == nullptr || field->FieldNo() <= 0 ||
      field->FieldNo() > FRows->ColumnCount())
    return false;
  // Wide text only: an 8-bit memo's AsString goes through the code page.
  if (field->DataType() != db::ftWideMemo) return false;
  if (PendingValue(field->FieldNo() - 1) != nullptr) return false;
  const int32_t row = CurrentRow();
  if (row < 0) return false;
  const int slot = RowOf(row);  // may replace FRows: before FRows is read
  const TFDCell cell = FRows->Cell(slot, field->FieldNo() - 1);
  if (cell.Kind != TFDCellKind::Text || !rtl::IsWellFormedUtf8(cell.Data)) return false;
  value = cell.Data;
  return true;
}

bool TFDDataSet::GetBlobBytes(db::TField* field, std::string_view& value) {
  if (!FRows || field == nullptr || field->FieldNo() <= 0 ||
      field->FieldNo() > FRows->ColumnCount())
    return false;
  if (PendingValue(field->FieldNo() - 1) != nullptr) return false;
  const int32_t row = CurrentRow();
  if (row < 0) return false;
  // A read stream of a Blob cell holds exactly its bytes (see CreateBlobStream).
  const int slot = RowOf(row);  // may replace FRows: before FRows is read
  const TFDCell cell = FRows->Cell(slot, field->FieldNo() - 1);
  // This works for any field type, as long as the fetched cell itself is a blob.
  if (cell.Kind != TFDCellKind::Blob) return false;
  value = FRows->Bytes(cell);
  return true;
}

std::unique_ptr<rtl::TStream> TFDDataSet::CreateBlobStream(db::TField* field,
                                                           db::TBlobStreamMode mode) {
  // Writing needs the dataset in edit or insert state with an edit row, and a field backed by a
  // column.
  if (mode != db::bmRead) {
    if (!IsEditing(State()) || !FEdit || field == nullptr || field->FieldNo() <= 0 ||
        field->FieldNo() > FRows->ColumnCount())
      db::DatabaseError(db::SDataSetReadOnly, this);
    return MakeBlobWriteStream(field, mode);
  }
  if (field != nullptr && field->FieldNo() > 0 && field->FieldNo() <= FRows->ColumnCount()) {
    // A value waiting in the edit is shown in place of the fetched one, in the same byte form.
    if (const TFDValue* pending = PendingValue(field->FieldNo() - 1))
      return std::make_unique<TFDBlobStream>(PendingBytes(*pending, field->DataType()));
  }
  int32_t row = CurrentRow();
  if (field == nullptr || row < 0 || field->FieldNo() <= 0 ||
      field->FieldNo() > FRows->ColumnCount())
    return std::make_unique<TFDBlobStream>();
  const int slot = RowOf(row);  // may replace FRows: before FRows is read
  const TFDCell cell = FRows->Cell(slot, field->FieldNo() - 1);
  switch (cell.Kind) {
    case TFDCellKind::Blob:
      // The stream shares the row set and views the cell's bytes directly, without a copy.
      return std::make_unique<TFDBlobStream>(FRows, FRows->Bytes(cell));
    case TFDCellKind::Text: {
      // Held as UTF-8: converted when read.
      rtl::String text = TFDRowSet::Text(cell);
      if (field->DataType() == db::ftMemo)
        return std::make_unique<TFDBlobStream>(rtl::StringToAnsi(text));
      // Wide text: its UTF-16 code units, low byte first.
      std::string bytes(text.size() * 2, '\0');
      if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
      return std::make_unique<TFDBlobStream>(std::move(bytes));
    }
    default:
      return std::make_unique<TFDBlobStream>();
  }
}

}  // namespace phrasedb
