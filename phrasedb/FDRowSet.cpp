// TFDRowSet: running a SELECT and holding its rows.
#include "phrasedb/FDRowSet.h"

#include <sqlite3.h>

#include <algorithm>

#include "phrasedb/FDError.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace phrasedb {

namespace {

struct TStatementGuard {
  sqlite3_stmt* Stmt = nullptr;
  ~TStatementGuard() { sqlite3_finalize(Stmt); }
};

db::TFieldType TextType(bool unicode) { return unicode ? db::ftWideMemo : db::ftMemo; }

// The field type a value of SQLite storage class `type` gives a column whose
// declared type says nothing.
db::TFieldType TypeOfValue(int type, bool unicode) {
  switch (type) {
    case SQLITE_INTEGER: return db::ftLargeint;
    case SQLITE_FLOAT: return db::ftFloat;
    case SQLITE_BLOB: return db::ftBlob;
    default: return TextType(unicode);
  }
}

}  // namespace

db::TFieldType TFDRowSet::TypeOfDeclared(rtl::StringView declType, bool unicode) {
  // SQLite's affinity rules, in their order, with REAL affinity split off.
  rtl::String t = rtl::UpperCase(declType);
  if (t.empty()) return db::ftUnknown;
  if (rtl::ContainsStr(t, u"INT")) return db::ftLargeint;
  if (rtl::ContainsStr(t, u"CHAR") || rtl::ContainsStr(t, u"CLOB") || rtl::ContainsStr(t, u"TEXT"))
    return TextType(unicode);
  if (rtl::ContainsStr(t, u"BLOB")) return db::ftBlob;
  if (rtl::ContainsStr(t, u"REAL") || rtl::ContainsStr(t, u"FLOA") || rtl::ContainsStr(t, u"DOUB"))
    return db::ftFloat;
  // Dates and times are kept as SQLite keeps them most often: text.
  if (rtl::ContainsStr(t, u"DATE") || rtl::ContainsStr(t, u"TIME")) return TextType(unicode);
  // Other NUMERIC affinity (NUMERIC, DECIMAL, BOOLEAN ...): held as numbers.
  return db::ftFloat;
}

std::shared_ptr<TFDRowSet> TFDRowSet::Run(sqlite3* db, const rtl::String& sql, bool unicode,
                                          bool fetch, int maxRows,
                                          const rtl::TComponent* component, bool withRowId) {
  std::string text = rtl::ToUtf8(sql);
  TStatementGuard guard;
  if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &guard.Stmt, nullptr) !=
      SQLITE_OK)
    RaiseSQLiteError(db, component);
  if (guard.Stmt == nullptr) RaiseFDError(u"The SQL text holds no statement", component);
  if (sqlite3_column_count(guard.Stmt) == 0)
    RaiseFDError(u"The SQL statement returns no rows", component);
  auto rows = std::make_shared<TFDRowSet>();
  rows->FWithRowId = withRowId;
  rows->Describe(guard.Stmt, unicode);
  if (fetch) {
    for (;;) {
      if (maxRows > 0 && rows->FRowCount >= maxRows) break;
      int rc = sqlite3_step(guard.Stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) RaiseSQLiteError(db, component);
      rows->FetchRow(guard.Stmt, unicode);
    }
  }
  // A column no value has decided is text.
  for (TFDColumn& column : rows->FColumns)
    if (column.DataType == db::ftUnknown) column.DataType = TextType(unicode);
  return rows;
}

void TFDRowSet::Describe(sqlite3_stmt* stmt, bool unicode) {
  const int first = FirstColumn();
  int n = sqlite3_column_count(stmt) - first;
  FColumns.resize(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    TFDColumn& column = FColumns[static_cast<size_t>(i)];
    const void* name = sqlite3_column_name16(stmt, i + first);
    if (name != nullptr) column.Name = static_cast<const char16_t*>(name);
    const char* decl = sqlite3_column_decltype(stmt, i + first);
    if (decl != nullptr) column.DeclType = rtl::FromUtf8(decl);
    column.DataType = TypeOfDeclared(column.DeclType, unicode);
  }
}

void TFDRowSet::FetchRow(sqlite3_stmt* stmt, bool unicode) {
  const size_t n = FColumns.size();
  if (FWithRowId) {
    const int64_t id = sqlite3_column_int64(stmt, 0);
    if (!FRowIds.empty() && id <= FRowIds.back()) FRowIdsSorted = false;
    FRowIds.push_back(id);
  }
  FDeleted.push_back(0);
  for (size_t i = 0; i < n; ++i) {
    const int c = static_cast<int>(i) + FirstColumn();
    TFDCell cell;
    int storage = sqlite3_column_type(stmt, c);
    if (storage != SQLITE_NULL) {
      TFDColumn& column = FColumns[i];
      if (column.DataType == db::ftUnknown) column.DataType = TypeOfValue(storage, unicode);
      switch (column.DataType) {
        case db::ftLargeint:
          cell.Kind = TFDCellKind::Integer;
          cell.Int = sqlite3_column_int64(stmt, c);
          break;
        case db::ftFloat:
          cell.Kind = TFDCellKind::Float;
          cell.Float = sqlite3_column_double(stmt, c);
          break;
        case db::ftBlob: {
          // Read the pointer first, then the size (SQLite's documented order).
          const void* p = sqlite3_column_blob(stmt, c);
          size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
          cell.Kind = TFDCellKind::Blob;
          cell.Offset = FBytes.size();
          cell.Length = static_cast<uint32_t>(size);
          if (size > 0) FBytes.append(static_cast<const char*>(p), size);
          break;
        }
        default: {
          const void* p = sqlite3_column_text16(stmt, c);
          size_t units = static_cast<size_t>(sqlite3_column_bytes16(stmt, c)) / 2;
          cell.Kind = TFDCellKind::Text;
          cell.Offset = FText.size();
          cell.Length = static_cast<uint32_t>(units);
          if (units > 0) FText.append(static_cast<const char16_t*>(p), units);
          break;
        }
      }
    }
    FCells.push_back(cell);
  }
  ++FRowCount;
}

int TFDRowSet::RowOfId(int64_t rowId) const {
  // A table scan delivers rows in rowid order and new rows mostly get larger
  // ids: then a binary search finds the row; otherwise every id is looked at.
  if (FRowIdsSorted) {
    auto it = std::lower_bound(FRowIds.begin(), FRowIds.end(), rowId);
    return it != FRowIds.end() && *it == rowId ? static_cast<int>(it - FRowIds.begin()) : -1;
  }
  auto it = std::find(FRowIds.begin(), FRowIds.end(), rowId);
  return it != FRowIds.end() ? static_cast<int>(it - FRowIds.begin()) : -1;
}

int TFDRowSet::StoreRow(sqlite3_stmt* stmt, int row, bool unicode) {
  const bool sorted = FRowIdsSorted;
  FetchRow(stmt, unicode);
  const int last = FRowCount - 1;
  if (row < 0 || row >= last) return last;
  // Replace `row` by the row just read; its old values stay unreferenced in the arenas.
  const size_t n = FColumns.size();
  std::copy(FCells.end() - static_cast<std::ptrdiff_t>(n), FCells.end(),
            FCells.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row) * n));
  FCells.resize(FCells.size() - n);
  if (FWithRowId) {
    // A row read again keeps its id, so the order of the ids is what it was.
    FRowIds[static_cast<size_t>(row)] = FRowIds.back();
    FRowIds.pop_back();
    FRowIdsSorted = sorted;
  }
  FDeleted.pop_back();
  --FRowCount;
  return row;
}

}  // namespace phrasedb
