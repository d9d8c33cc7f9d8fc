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
// byte arena. A row set is immutable once fetched; the dataset shares it (by
// shared_ptr) with the blob streams it hands out, so a stream stays readable
// after the dataset closes.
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
                                        bool fetch, int maxRows, const rtl::TComponent* component);

  // The field type of a declared column type ("TEXT" -> memo, "BLOB" -> blob,
  // "FLOAT" -> float, "INTEGER" -> large int, ...); ftUnknown for "" (the first
  // value decides).
  static db::TFieldType TypeOfDeclared(rtl::StringView declType, bool unicode);

 private:
  void Describe(sqlite3_stmt* stmt, bool unicode);
  void FetchRow(sqlite3_stmt* stmt, bool unicode);

  std::vector<TFDColumn> FColumns;
  std::vector<TFDCell> FCells;
  std::u16string FText;  // text arena
  std::string FBytes;    // blob arena
  int FRowCount = 0;
};

}  // namespace phrasedb
