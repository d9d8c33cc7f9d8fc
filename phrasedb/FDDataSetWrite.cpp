// TFDDataSet, write-back: editing a record of the table the dataset reads
// (values waiting in FEdit until Post), posting with INSERT or UPDATE,
// deleting, writable blob streams, and Locate.
//
// Every statement here binds each value as a parameter; the only names in the
// SQL text are the table's name and the names of the columns the table itself
// reported when the rows were fetched, each as a quoted identifier. Rows are
// addressed by SQLite's rowid (_rowid_), which the table object selects first.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDDataSet.h"
#include "phrasedb/FDError.h"
#include "phrasedb/FDTable.h"
#include "rtl/CodePage.h"
#include "rtl/Stream.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"
#include "rtl/Variant.h"

namespace phrasedb {

namespace {

// Owns one prepared statement and finalizes it on every exit, including when a bind or step raises
// later. A failed prepare raises from the constructor. Copying is deleted so the statement is
// finalized once.
struct TStatement {
  sqlite3_stmt* Stmt = nullptr;
  TStatement(sqlite3* db, const rtl::String& sql, const rtl::TComponent* component) {
    std::string text = rtl::ToUtf8(sql);
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &Stmt, nullptr) !=
        SQLITE_OK)
      RaiseSQLiteError(db, component);
  }
  ~TStatement() { sqlite3_finalize(Stmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
};

void BindValue(sqlite3_stmt* stmt, int index, const TFDValue& value) {
  switch (value.Kind) {
    // SQLITE_TRANSIENT makes SQLite copy the text and blob bytes, so the value may go away before
    // the step. Text length is in bytes: two per UTF-16 code unit.
    case TFDCellKind::Null: sqlite3_bind_null(stmt, index); break;
    case TFDCellKind::Integer: sqlite3_bind_int64(stmt, index, value.Int); break;
    case TFDCellKind::Float: sqlite3_bind_double(stmt, index, value.Float); break;
    case TFDCellKind::Text:
      sqlite3_bind_text16(stmt, index, value.Text.data(), static_cast<int>(value.Text.size() * 2),
                          SQLITE_TRANSIENT);
      break;
    case TFDCellKind::Blob:
      // An empty blob is bound as a zero-length blob, not as null.
      if (value.Bytes.empty()) sqlite3_bind_zeroblob(stmt, index, 0);
      else
        sqlite3_bind_blob(stmt, index, value.Bytes.data(), static_cast<int>(value.Bytes.size()),
                          SQLITE_TRANSIENT);
      break;
  }
}

// A key value of Locate in the form SQLite compares: numbers as numbers,
// everything else as its text.
TFDValue KeyValue(const rtl::Variant& v) {
  // Empty and null variants keep the default kind, which Locate turns into IS NULL. Currency is
  // compared as a double. Strings, dates and every other type are compared as their text.
  TFDValue out;
  switch (v.VarType()) {
    case rtl::varEmpty:
    case rtl::varNull: break;
    case rtl::varSmallint: case rtl::varInteger: case rtl::varShortInt: case rtl::varByte:
    case rtl::varWord: case rtl::varLongWord: case rtl::varInt64: case rtl::varBoolean:
      out.Kind = TFDCellKind::Integer;
      out.Int = v.AsInt64();
      break;
    case rtl::varSingle: case rtl::varDouble: case rtl::varCurrency:
      out.Kind = TFDCellKind::Float;
      out.Float = v.AsDouble();
      break;
    default:
      out.Kind = TFDCellKind::Text;
      out.Text = v.AsString();
      break;
  }
  return out;
}

// A stream over a copy of the field's value; when it was written to, its
// bytes become the column's pending value as it is destroyed.
class TFDBlobWriteStream : public rtl::TMemoryStream {
 public:
  // FRow is held weakly, so the stream does not keep an edit alive. The commit callback decides
  // whether the value still reaches the dataset.
  TFDBlobWriteStream(TFDDataSet* dataSet, db::TField* field, std::shared_ptr<TFDEditRow> row,
                     int column, std::function<void(int, TFDValue)> commit)
      : FDataSet(dataSet), FField(field), FRow(row), FColumn(column), FCommit(std::move(commit)) {}
  ~TFDBlobWriteStream() override {
    // A stream that was only read, or whose edit is gone, changes nothing.
    if (!FModified || FRow.expired()) return;
    try {
      TFDValue value;
      const auto* bytes = reinterpret_cast<const char*>(Memory());
      const size_t size = static_cast<size_t>(Size());
      // An empty value is null, as everywhere a blob is written.
      if (size > 0) {
        switch (FField->DataType()) {
          case db::ftWideMemo:
            value.Kind = TFDCellKind::Text;
            // For a wide memo, an odd trailing byte is dropped: 5 bytes give 2 code units.
            value.Text.assign(size / 2, u'\0');
            std::memcpy(value.Text.data(), bytes, value.Text.size() * 2);
            break;
          case db::ftMemo:
            value.Kind = TFDCellKind::Text;
            value.Text = rtl::AnsiToString(std::string_view(bytes, size));
            break;
          default:
            value.Kind = TFDCellKind::Blob;
            value.Bytes.assign(bytes, size);
            break;
        }
      }
      // A cancelled or posted edit no longer equals the captured row, so the callback drops the
      // value.
      FCommit(FColumn, std::move(value));
      if (auto* blob = dynamic_cast<db::TBlobField*>(FField)) blob->SetModified(true);
      FDataSet->DataEvent(db::deFieldChange, reinterpret_cast<intptr_t>(FField));
    } catch (...) {
      // A destructor cannot report; the value stays as it was.
    }
  }
  // Any write or size change counts as a modification; reads and seeks do not.
  int64_t Write(const void* buffer, int64_t count) override {
    FModified = true;
    return rtl::TMemoryStream::Write(buffer, count);
  }
  void SetSize(int64_t newSize) override {
    FModified = true;
    rtl::TMemoryStream::SetSize(newSize);
  }
  // Used for bmWrite: the value is replaced even when nothing is written, leaving it null.
  void MarkModified() { FModified = true; }

 private:
  TFDDataSet* FDataSet;
  db::TField* FField;
  std::weak_ptr<TFDEditRow> FRow;
  int FColumn;
  std::function<void(int, TFDValue)> FCommit;
  bool FModified = false;
};

}  // namespace

// ---------------------------------------------------------------- edit state ----

bool TFDDataSet::GetCanModify() { return Writable(); }

void TFDDataSet::InternalInitRecord(db::TRecordBuffer) {
  // A new record starts with one empty slot per column, so it reads as null. A read-only dataset
  // gets no FEdit, so SetFieldData raises.
  FEdit.reset();
  if (Writable()) {
    HoldAllRows();  // a write reads its row back into the held rows
    FEdit = std::make_shared<TFDEditRow>();
    FEdit->Values.resize(static_cast<size_t>(FRows->ColumnCount()));
  }
}

void TFDDataSet::InternalEdit() {
  if (!Writable()) db::DatabaseError(db::SDataSetReadOnly, this);
  HoldAllRows();
  // Empty slots keep showing the fetched values until a field is written.
  FEdit = std::make_shared<TFDEditRow>();
  FEdit->Values.resize(static_cast<size_t>(FRows->ColumnCount()));
}

// A write stream opened before this commits nothing, because its callback compares FEdit with the
// edit it captured.
void TFDDataSet::InternalCancel() { FEdit.reset(); }

const TFDValue* TFDDataSet::PendingValue(int column) const {
  // Outside edit or insert state, any leftover FEdit is ignored and fields show fetched values.
  if (!FEdit || !IsEditing(State()) || column < 0 ||
      column >= static_cast<int>(FEdit->Values.size()))
    return nullptr;
  const auto& slot = FEdit->Values[static_cast<size_t>(column)];
  return slot ? &*slot : nullptr;
}

void TFDDataSet::SetPendingValue(int column, TFDValue value) {
  if (!FEdit || column < 0 || column >= static_cast<int>(FEdit->Values.size())) return;
  // A filled slot counts as written even when its value is null, so Post then writes NULL to that
  // column.
  FEdit->Values[static_cast<size_t>(column)] = std::move(value);
}

// Mirrors CreateBlobStream's fetched forms: raw bytes, code-page text for memo, and UTF-16LE for
// wide memo. Numbers and null give no bytes.
std::string TFDDataSet::PendingBytes(const TFDValue& value, db::TFieldType type) {
  switch (value.Kind) {
    case TFDCellKind::Blob: return value.Bytes;
    case TFDCellKind::Text:
      if (type == db::ftMemo) return rtl::StringToAnsi(value.Text);
      return std::string(reinterpret_cast<const char*>(value.Text.data()), value.Text.size() * 2);
    default: return {};
  }
}

std::unique_ptr<rtl::TStream> TFDDataSet::MakeBlobWriteStream(db::TField* field,
                                                              db::TBlobStreamMode mode) {
  const int column = field->FieldNo() - 1;
  std::shared_ptr<TFDEditRow> row = FEdit;
  // The lambda holds the edit row strongly. The identity check, not expiry, stops a value reaching
  // a later edit.
  auto commit = [this, row](int c, TFDValue value) {
    // Only the edit the stream was opened on takes the value.
    if (FEdit == row) SetPendingValue(c, std::move(value));
  };
  auto stream = std::make_unique<TFDBlobWriteStream>(this, field, row, column, commit);
  if (mode == db::bmWrite) {
    stream->MarkModified();  // opening for writing truncates the value
  } else {
    // Read-write: start from the value the field shows.
    auto current = CreateBlobStream(field, db::bmRead);
    if (current && current->Size() > 0) {
      std::string bytes(static_cast<size_t>(current->Size()), '\0');
      current->ReadBuffer(bytes.data(), current->Size());
      // The base Write is called directly so that copying the starting value does not mark the
      // stream modified; opening for read-write and closing then changes nothing.
      stream->rtl::TMemoryStream::Write(bytes.data(), static_cast<int64_t>(bytes.size()));
      // Back to the start, so reads and writes begin at the first byte.
      stream->Seek(0, rtl::soBeginning);
    }
  }
  return stream;
}

// ---------------------------------------------------------------- rows ----------

TFDRowSet& TFDDataSet::OwnRows() {
  // Blob streams handed out earlier keep reading the rows they were opened on.
  if (FRows.use_count() > 1) FRows = std::make_shared<TFDRowSet>(*FRows);
  return *FRows;
}

int TFDDataSet::RereadRow(int64_t rowId, int row) {
  sqlite3* db = ConnectedHandle();
  // The rowid comes first, then every column, the same layout the rows were fetched with, so
  // StoreRow fills the same columns.
  TStatement select(db, u"SELECT _rowid_, * FROM " + QuoteIdentifier(FWriteTable) + u" WHERE _rowid_ = ?1",
                    this);
  sqlite3_bind_int64(select.Stmt, 1, rowId);
  const int rc = sqlite3_step(select.Stmt);
  // Storing at index RowCount() appends a new row; any other index replaces that row.
  if (rc == SQLITE_ROW) return OwnRows().StoreRow(select.Stmt, row, FConnection->UnicodeStrings());
  if (rc != SQLITE_DONE) RaiseSQLiteError(db, this);
  // The row is gone (a trigger, another writer): it stays hidden.
  if (row < FRows->RowCount()) OwnRows().MarkDeleted(row);
  return row;
}

void TFDDataSet::ShowRowsAfterWrite(int32_t row) {
  const int before = FCursor;
  const bool filtering = Filtered() && (!rtl::Trim(Filter()).empty() || OnFilterRecord());
  // Written values can change which rows match, so an active filter recomputes every visible row.
  // Otherwise only this row is added or removed, keeping FVisible ascending.
  if (filtering) {
    FVisible = ComputeVisible(Filter(), true, FilterOptions(), OnFilterRecord());
  } else if (row >= 0) {
    auto it = std::lower_bound(FVisible.begin(), FVisible.end(), row);
    const bool present = it != FVisible.end() && *it == row;
    const bool shown = row < FRows->RowCount() && !FRows->Deleted(row);
    if (present && !shown) FVisible.erase(it);
    else if (!present && shown) FVisible.insert(it, row);
  }
  const int pos = row >= 0 ? PositionOf(row) : -1;
  // If the row is not visible, the cursor keeps its position, clamped to the new size. For
  // example, deleting position 2 of 5 leaves position 2, now the next row.
  FCursor = pos >= 0 ? pos : std::min(before, static_cast<int>(FVisible.size()));
}

// ---------------------------------------------------------------- post, delete --

void TFDDataSet::InternalPost() {
  // Required fields are checked before any SQL runs.
  db::TDataSet::InternalPost();  // required fields
  if (!Writable() || !FEdit) db::DatabaseError(db::SDataSetReadOnly, this);
  HoldAllRows();
  sqlite3* db = ConnectedHandle();
  const auto& columns = FRows->Columns();
  std::vector<int> written;
  // Only filled slots are written, in column order; parameter k+1 binds the k-th of them.
  for (size_t c = 0; c < FEdit->Values.size(); ++c)
    if (FEdit->Values[c]) written.push_back(static_cast<int>(c));
  const rtl::String table = QuoteIdentifier(FWriteTable);

  int32_t row = -1;
  if (State() == db::dsInsert) {
    rtl::String sql = u"INSERT INTO " + table;
    if (written.empty()) {
      // A new record with no field written takes every column's default.
      sql += u" DEFAULT VALUES";
    } else {
      rtl::String names, params;
      for (size_t k = 0; k < written.size(); ++k) {
        if (k > 0) {
          names += u", ";
          params += u", ";
        }
        names += QuoteIdentifier(columns[static_cast<size_t>(written[k])].Name);
        params += u"?" + rtl::FromUtf8(std::to_string(k + 1));
      }
      // For example, with columns 1 and 3 written, the statement lists their two quoted names with
      // VALUES (?1, ?2).
      sql += u" (" + names + u") VALUES (" + params + u")";
    }
    TStatement insert(db, sql, this);
    for (size_t k = 0; k < written.size(); ++k)
      BindValue(insert.Stmt, static_cast<int>(k + 1), *FEdit->Values[static_cast<size_t>(written[k])]);
    if (sqlite3_step(insert.Stmt) != SQLITE_DONE) RaiseSQLiteError(db, this);
    // The rowid SQLite assigned is read back into a new row at the end of the rows.
    row = RereadRow(sqlite3_last_insert_rowid(db), FRows->RowCount());
  } else {
    row = Header(ActiveBuffer())->Row;
    if (row < 0 || row >= FRows->RowCount() || FRows->Deleted(row))
      db::DatabaseError(db::SRecordNotFound, this);
    const int64_t rowId = FRows->RowId(row);
    if (!written.empty()) {
      rtl::String sql = u"UPDATE " + table + u" SET ";
      for (size_t k = 0; k < written.size(); ++k) {
        if (k > 0) sql += u", ";
        sql += QuoteIdentifier(columns[static_cast<size_t>(written[k])].Name) + u" = ?" +
               rtl::FromUtf8(std::to_string(k + 1));
      }
      // The rowid is bound after the written values; with two written columns it is ?3.
      sql += u" WHERE _rowid_ = ?" + rtl::FromUtf8(std::to_string(written.size() + 1));
      TStatement update(db, sql, this);
      for (size_t k = 0; k < written.size(); ++k)
        BindValue(update.Stmt, static_cast<int>(k + 1), *FEdit->Values[static_cast<size_t>(written[k])]);
      sqlite3_bind_int64(update.Stmt, static_cast<int>(written.size() + 1), rowId);
      if (sqlite3_step(update.Stmt) != SQLITE_DONE) RaiseSQLiteError(db, this);
      // No row changed means the rowid no longer exists in the table.
      if (sqlite3_changes(db) == 0) db::DatabaseError(db::SRecordNotFound, this);
    }
    // An edit with nothing written sends no UPDATE, but still reads the row again.
    row = RereadRow(rowId, row);
  }
  // Cleared only after success: if a statement raises, the pending values stay for another Post.
  FEdit.reset();
  ShowRowsAfterWrite(row);
}

void TFDDataSet::InternalDelete() {
  if (!Writable()) db::DatabaseError(db::SDataSetReadOnly, this);
  HoldAllRows();
  const int32_t row = Header(ActiveBuffer())->Row;
  if (row < 0 || row >= FRows->RowCount() || FRows->Deleted(row))
    db::DatabaseError(db::SRecordNotFound, this);
  sqlite3* db = ConnectedHandle();
  TStatement del(db, u"DELETE FROM " + QuoteIdentifier(FWriteTable) + u" WHERE _rowid_ = ?1", this);
  sqlite3_bind_int64(del.Stmt, 1, FRows->RowId(row));
  if (sqlite3_step(del.Stmt) != SQLITE_DONE) RaiseSQLiteError(db, this);
  // The row is marked, not removed, so the numbers of the other rows, and their bookmarks, stay
  // valid.
  OwnRows().MarkDeleted(row);
  ShowRowsAfterWrite(row);
}

// ---------------------------------------------------------------- Locate --------

bool TFDDataSet::Locate(const rtl::String& keyFields, const rtl::Variant& keyValues,
                        db::TLocateOptions options) {
  CheckBrowseMode();
  // The search runs in the table, so it needs the table the dataset writes to.
  if (!Writable()) db::DatabaseError(db::SNotSupported, this);
  HoldAllRows();  // the answer is a position among every row
  std::vector<db::TField*> fields;
  GetFieldList(fields, keyFields);
  if (fields.empty()) db::DatabaseError(db::SNotSupported, this);
  const bool isArray = keyValues.IsArray();
  const int low = isArray ? rtl::VarArrayLowBound(keyValues, 1) : 0;
  if (!isArray && fields.size() > 1) db::DatabaseError(db::SNotSupported, this);
  // An array needs at least one element per key field; extra elements are ignored.
  if (isArray && rtl::VarArrayHighBound(keyValues, 1) - low + 1 < static_cast<int>(fields.size()))
    db::DatabaseError(db::SNotSupported, this);

  rtl::String where;
  std::vector<TFDValue> params;
  for (size_t k = 0; k < fields.size(); ++k) {
    db::TField* field = fields[k];
    if (field->FieldKind() != db::fkData || field->FieldNo() <= 0 ||
        field->FieldNo() > FRows->ColumnCount())
      db::DatabaseError(db::SNotSupported, this);
    const rtl::String column =
        QuoteIdentifier(FRows->Columns()[static_cast<size_t>(field->FieldNo() - 1)].Name);
    TFDValue value = KeyValue(isArray ? keyValues.GetElement(low + static_cast<int>(k)) : keyValues);
    if (!where.empty()) where += u" AND ";
    // A null key matches with IS NULL and takes no parameter, so parameter numbers count only
    // non-null keys. For example, (null, 'x') gives IS NULL on the first column and = ?1 on the
    // second.
    if (value.Kind == TFDCellKind::Null) {
      where += column + u" IS NULL";
      continue;
    }
    params.push_back(std::move(value));
    const rtl::String p = u"?" + rtl::FromUtf8(std::to_string(params.size()));
    // Only text keys compare their leading characters, through substr and the parameter's length.
    const bool partial = options.Contains(db::loPartialKey) && params.back().Kind == TFDCellKind::Text;
    where += (partial ? u"substr(" + column + u", 1, length(" + p + u"))" : column) + u" = " + p;
    if (options.Contains(db::loCaseInsensitive)) where += u" COLLATE NOCASE";
  }
  sqlite3* db = ConnectedHandle();
  TStatement select(db, u"SELECT _rowid_ FROM " + QuoteIdentifier(FWriteTable) + u" WHERE " + where +
                            u" ORDER BY _rowid_",
                    this);
  for (size_t k = 0; k < params.size(); ++k) BindValue(select.Stmt, static_cast<int>(k + 1), params[k]);
  int found = -1;
  for (;;) {
    const int rc = sqlite3_step(select.Stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) RaiseSQLiteError(db, this);
    // The table may return rows the dataset does not show: rows not fetched, deleted, or hidden by
    // the filter. Those are skipped.
    const int row = FRows->RowOfId(sqlite3_column_int64(select.Stmt, 0));
    const int pos = row >= 0 && !FRows->Deleted(row) ? PositionOf(row) : -1;
    // The first matching row in the dataset's order.
    if (pos >= 0 && (found < 0 || pos < found)) found = pos;
  }
  // When nothing matches, the cursor stays where it was and no scroll events fire.
  if (found < 0) return false;
  DoBeforeScroll();
  FCursor = found;
  Resync({db::rmCenter});
  DoAfterScroll();
  return true;
}

}  // namespace phrasedb
