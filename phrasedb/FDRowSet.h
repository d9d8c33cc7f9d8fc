// TFDRowSet: the rows of one SELECT, fetched into memory.
//
// Each column has a name, the declared type SQLite reports and the field type
// the dataset gives it. Every value is stored already converted to its column's
// type (SQLite's own conversions), so readers never see a value of another kind:
//   ftLargeint            Integer (int64, kept in the fewest bytes that hold it)
//   ftFloat               Float (double)
//   ftWideMemo / ftMemo   Text (UTF-8, as SQLite gives it; readers that want
//                         UTF-16 convert when they read the value: Text())
//   ftBlob                Blob (the bytes)
// A NULL is a null value in any column.
//
// Storage: each row is one contiguous block in a chunked arena: a header of one
// uint32 per column (the end of the column's bytes relative to the data that
// follows the header, with kNullBit set for a NULL), then the values' bytes in
// column order. A row never spans two chunks, so a row is one pointer; chunks
// never move, so a value's view stays valid as long as the row set lives.
// Cell() decodes a value; TFDCell views the arena.
//
// Invariants: FRowData.size() == RowCount(); every pointer in FRowData lies in
// a chunk of FChunks. The dataset shares a row set (by shared_ptr) with the
// blob streams it hands out, so a stream stays readable after the dataset
// closes; the dataset changes a row set (write-back) only while nobody else
// holds it, copying it first otherwise.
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

// One value as read from the row set; Data views the row set's arena (Text:
// UTF-8 bytes, Blob: the bytes) and is valid while the row set lives.
struct TFDCell {
  TFDCellKind Kind = TFDCellKind::Null;
  int64_t Int = 0;     // Integer
  double Float = 0;    // Float
  std::string_view Data;
};

struct TFDColumn {
  rtl::String Name;
  rtl::String DeclType;          // as declared in the schema; "" for expressions
  db::TFieldType DataType = db::ftUnknown;  // ftUnknown until a value decides it
};

class TFDRowSet {
 public:
  TFDRowSet() = default;
  // A deep copy (the arena is copied, compacted, row by row).
  TFDRowSet(const TFDRowSet& other);
  TFDRowSet& operator=(const TFDRowSet&) = delete;

  int RowCount() const { return static_cast<int>(FRowData.size()); }
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  const std::vector<TFDColumn>& Columns() const { return FColumns; }
  TFDCell Cell(int row, int column) const;
  // A Text cell's value as UTF-16 (malformed UTF-8 becomes U+FFFD).
  static rtl::String Text(const TFDCell& cell);
  std::string_view Bytes(const TFDCell& cell) const { return cell.Data; }
  // Bytes the arena holds (chunks allocated), for measurements.
  size_t ArenaBytes() const;

  // Prepares sql (its first statement only) on db and describes its columns
  // with the type each declared type gives (unicode: wide memo for text). Then,
  // with fetch, steps through the rows (at most maxRows when maxRows > 0).
  // Errors raise EFDDBEngineException with SQLite's text, prefixed by the
  // component's name; a text without a statement or a statement that returns
  // no columns raises EFDException.
  static std::shared_ptr<TFDRowSet> Run(sqlite3* db, const rtl::String& sql, bool unicode,
                                        bool fetch, int maxRows, const rtl::TComponent* component,
                                        bool withRowId = false);
  // Prepares sql and describes its columns as Run does, without stepping; the
  // caller owns the statement (stmt) and finalizes it, also when this raises.
  // A column whose declared type says nothing stays ftUnknown.
  static std::shared_ptr<TFDRowSet> Prepare(sqlite3* db, const rtl::String& sql, bool unicode,
                                            const rtl::TComponent* component, bool withRowId,
                                            sqlite3_stmt*& stmt);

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

  // --- a single pass (FDRowStream.h) ---
  // Reads the current result row of stmt as row 1 of a set that holds one
  // row already, into one block reused by every such read: the set keeps its
  // first row and the row read last. Views of the previous row 1 end here.
  void ReadAsSecondRow(sqlite3_stmt* stmt, bool unicode);

  // The field type of a declared column type ("TEXT" -> memo, "BLOB" -> blob,
  // "FLOAT" -> float, "INTEGER" -> large int, ...); ftUnknown for "" (the first
  // value decides).
  static db::TFieldType TypeOfDeclared(rtl::StringView declType, bool unicode);

 private:
  static constexpr uint32_t kNullBit = 0x80000000u;

  void Describe(sqlite3_stmt* stmt, bool unicode);
  void FetchRow(sqlite3_stmt* stmt, bool unicode);
  // FetchRow in two steps: where the values are (FParts; the row id pushed)
  // and the row's size, then the row written into a block of that size.
  size_t MeasureRow(sqlite3_stmt* stmt, bool unicode);
  void WriteRow(uint8_t* p) const;
  int FirstColumn() const { return FWithRowId ? 1 : 0; }
  // Room for one row of `size` bytes in the arena (a new chunk when the last
  // one cannot hold it).
  uint8_t* Allocate(size_t size);
  // The size of the row starting at p (header and values).
  size_t RowSize(const uint8_t* p) const;

  // Where FetchRow finds one value of the row it reads.
  struct TFetchPart {
    const void* Data = nullptr;
    size_t Size = 0;
    bool Null = true;
    uint8_t Inline[8] = {};  // an integer's or a float's bytes
  };

  std::vector<TFDColumn> FColumns;
  std::vector<TFetchPart> FParts;        // FetchRow's scratch, one per column
  std::vector<const uint8_t*> FRowData;  // per row: its block in the arena
  std::vector<std::unique_ptr<uint8_t[]>> FChunks;
  std::vector<size_t> FChunkSizes;       // beside FChunks
  size_t FChunkUsed = 0;                 // bytes used in the last chunk
  bool FWithRowId = false;
  std::vector<int64_t> FRowIds;  // per row, with FWithRowId
  bool FRowIdsSorted = true;     // FRowIds ascending
  std::vector<uint8_t> FDeleted;  // per row: 1 = deleted through the dataset
  std::vector<uint8_t> FReusedRow;  // ReadAsSecondRow's block (row 1 points into it)
};

}  // namespace phrasedb
