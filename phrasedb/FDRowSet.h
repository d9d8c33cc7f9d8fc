// TFDRowSet: the rows of one SELECT, fetched into memory.
//
// Each column has a name, the declared type SQLite reports and the field type
// the dataset gives it. Every value is stored already converted to its column's
// type (SQLite's own conversions), so readers never see a value of another kind:
//   ftLargeint            Integer cell (int64)
//   ftFloat               Float cell (double)
//   ftWideMemo / ftMemo   Text cell (UTF-16 code units in the text arena)
//   ftBlob                Blob cell (bytes in the byte arena)
// A NULL is a Null cell in any column.
//
// Invariants: Cells().size() == RowCount() * ColumnCount(); a Text cell's
// [Offset, Offset + Length) lies inside the text arena, a Blob cell's inside the
// byte arena. The dataset shares a row set (by shared_ptr) with the blob streams
// it hands out, so a stream stays readable after the dataset closes; the
// dataset changes a row set (write-back) only while nobody else holds it,
// copying it first otherwise.
//
// Row ids: a SELECT whose first column is SQLite's rowid (withRowId) keeps
// those ids beside the rows instead of as a column. A row that was deleted
// through the dataset keeps its number (bookmarks stay valid) and is marked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/FieldType.h"
#include "rtl/StringTypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace rtl {
class TComponent;
}

namespace phrasedb {

enum class TFDCellKind : uint8_t { Null, Integer, Float, Text, Blob };

struct TFDCell {
  TFDCellKind Kind = TFDCellKind::Null;
  uint32_t Length = 0;  // Text: code units; Blob: bytes
  union {
    int64_t Int;      // Integer
    double Float;     // Float
    uint64_t Offset;  // Text, Blob: start in the arena
  };
  TFDCell() : Int(0) {}
};

struct TFDColumn {
  rtl::String Name;
  rtl::String DeclType;          // as declared in the schema; "" for expressions
  db::TFieldType DataType = db::ftUnknown;  // ftUnknown until a value decides it
};

class TFDRowSet {
 public:
  int RowCount() const { return FRowCount; }
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  const std::vector<TFDColumn>& Columns() const { return FColumns; }
  const TFDCell& Cell(int row, int column) const {
    return FCells[static_cast<size_t>(row) * FColumns.size() + static_cast<size_t>(column)];
  }
  std::u16string_view Text(const TFDCell& cell) const {
    return std::u16string_view(FText).substr(cell.Offset, cell.Length);
  }
  std::string_view Bytes(const TFDCell& cell) const {
    return std::string_view(FBytes).substr(cell.Offset, cell.Length);
  }

  // Prepares sql (its first statement only) on db and describes its columns
  // with the type each declared type gives (unicode: wide memo for text). Then,
  // with fetch, steps through the rows (at most maxRows when maxRows > 0).
  // Errors raise EFDDBEngineException with SQLite's text, prefixed by the
  // component's name; a text without a statement or a statement that returns
  // no columns raises EFDException.
  static std::shared_ptr<TFDRowSet> Run(sqlite3* db, const rtl::String& sql, bool unicode,
                                        bool fetch, int maxRows, const rtl::TComponent* component,
                                        bool withRowId = false);

  // --- write-back (rows with ids only) ---
  bool HasRowIds() const { return FWithRowId; }
  int64_t RowId(int row) const { return FRowIds[static_cast<size_t>(row)]; }
  bool Deleted(int row) const { return FDeleted[static_cast<size_t>(row)] != 0; }
  void MarkDeleted(int row) { FDeleted[static_cast<size_t>(row)] = 1; }
  // The row holding a rowid, or -1 (deleted rows included).
  int RowOfId(int64_t rowId) const;
  // Reads the current result row of stmt (rowid first, then the columns in
  // this set's order) into `row`, or as a new last row when row == RowCount().
  // Answers the row number.
  int StoreRow(sqlite3_stmt* stmt, int row, bool unicode);

  // The field type of a declared column type ("TEXT" -> memo, "BLOB" -> blob,
  // "FLOAT" -> float, "INTEGER" -> large int, ...); ftUnknown for "" (the first
  // value decides).
  static db::TFieldType TypeOfDeclared(rtl::StringView declType, bool unicode);

 private:
  void Describe(sqlite3_stmt* stmt, bool unicode);
  void FetchRow(sqlite3_stmt* stmt, bool unicode);
  int FirstColumn() const { return FWithRowId ? 1 : 0; }

  std::vector<TFDColumn> FColumns;
  std::vector<TFDCell> FCells;
  std::u16string FText;  // text arena
  std::string FBytes;    // blob arena
  int FRowCount = 0;
  bool FWithRowId = false;
  std::vector<int64_t> FRowIds;  // per row, with FWithRowId
  bool FRowIdsSorted = true;     // FRowIds ascending
  std::vector<uint8_t> FDeleted;  // per row: 1 = deleted through the dataset
};

}  // namespace phrasedb
