// TFDDataSet: the SQLite-backed, read-only cursor shared by the table object and
// the query object.
//
// Opening runs one SELECT (the descendant's SelectText) with sqlite3_prepare_v2 /
// sqlite3_step and keeps every fetched row in memory (TFDRowSet), so navigation
// goes both ways, RecordCount is exact and bookmarks work. Field definitions
// follow the result's columns: TEXT -> wide memo (8-bit memo unless the
// connection's StringFormat is Unicode), BLOB -> blob, FLOAT/REAL/DOUBLE ->
// float, INTEGER -> large int. Persistent fields (created by their owner before
// opening) are bound to those definitions by name: a missing column raises
// "<dataset>: Field '%s' not found", another type "<dataset>: Type mismatch for
// field '%s', expecting: %s actual: %s". Without persistent fields one field per
// column is made.
//
// Cursor: FCursor is a position in FVisible, the ascending list of the row
// numbers that pass the filter; -1 stands before the first visible row (BOF
// crack) and FVisible.size() after the last (EOF crack). Filtering (Filter,
// Filtered, FilterOptions, OnFilterRecord) recomputes FVisible; on an open
// dataset a change that fails (a bad filter text) changes nothing.
//
// Record buffer: a TFDRecordHeader (the row number and the bookmark flag)
// followed by the calculation area of calculated and lookup fields; buffers
// come from a pool (TRecordBufferPool), not one heap block each.
// Bookmark (8 bytes): int32 row number, uint32 generation. Every opening gets
// a new process-wide generation, so a bookmark of an earlier opening is never
// valid; one of a row the filter now hides is not valid either.
//
// A single pass: opened while the single-pass hint is set (a copy that opened
// the closed dataset itself walks it once and closes it), an unfiltered
// dataset whose descendant gives a count statement (CountText) reads its rows
// one at a time as the cursor reaches them (TFDRowStream), holding only the
// first row and the current one instead of every row. Everything else answers
// as with all rows held: RecordCount runs the count statement, a bookmark,
// RecNo and the first row work as usual, and anything that needs a row no
// longer held (moving back, Last, SetRecNo, a filter, Refresh, Locate, an edit,
// a ring of several buffers) first reads the whole result again, within the
// same read transaction, and goes on from there. FCursor then stands for a row
// number (FVisible is unused); the row set's rows are its slots (RowOf).
//
// Refresh fetches the rows again with the same statement (its columns must keep
// their names and types) and stays on the same row number when it is still there.
//
// Read-only unless the descendant names a table to write to (WriteTableName,
// a table with rowids): then CanModify is true and Append/Insert, Edit, Post
// and Delete change that table (FDDataSetWrite.cpp). Otherwise Edit, Insert,
// Append, Delete and writing to a data field or a blob raise "<dataset>:
// Cannot modify a read-only dataset".
// Blob streams read the fetched bytes (wide memo: UTF-16LE; memo: 8-bit code
// page; blob: the raw bytes). Text is held as UTF-8 and converted when read.
//
// Write-back: while a record is edited or inserted, the values written to its
// fields wait in FEdit (one slot per column; an empty slot shows the fetched
// value, or null for a new record). Post sends them with one INSERT or UPDATE
// whose values are all bound parameters and whose names are the quoted names
// of the fetched columns, then reads the row back from the table, so that the
// dataset shows what SQLite stored (its type affinity applied). A new row joins
// the end of the rows; Delete runs a DELETE by rowid and hides the row. Locate
// asks the table with one SELECT of the same kind and moves to the first
// visible matching row.
//
// Ownership: the dataset owns its row set (shared with open blob streams); it
// refers to its connection, which closes it when it disconnects or goes away.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/RecordBufferPool.h"
#include "phrasedb/FDEditRow.h"
#include "phrasedb/FDRowSet.h"
#include "phrasedb/FDRowStream.h"

namespace phrasedb {

class TFDConnection;
class TFDFilter;

class TFDDataSet : public db::TDataSet {
 public:
  explicit TFDDataSet(rtl::TComponent* owner = nullptr);
  ~TFDDataSet() override;

  rtl::String ClassName() const override { return u"TFDDataSet"; }

  TFDConnection* Connection() const { return FConnection; }
  void SetConnection(TFDConnection* value);

  // Filtering: on an open dataset each change recomputes the visible rows and
  // moves to the first of them.
  void SetFilter(const rtl::String& value) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(db::TFilterOptions value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& value) override;

  bool IsSequenced() override { return true; }
  bool BookmarkValid(const db::TBookmark& bookmark) override;
  int CompareBookmarks(const db::TBookmark& b1, const db::TBookmark& b2) override;

  bool GetFieldData(db::TField* field, void* buffer, bool nativeFormat = true) override;
  void SetFieldData(db::TField* field, const void* buffer, bool nativeFormat = true) override;
  std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField* field,
                                                 db::TBlobStreamMode mode) override;
  // Fetched wide text that is well-formed UTF-8 (not a value waiting in an edit).
  bool GetTextUtf8(db::TField* field, std::string_view& value) override;
  // Fetched bytes of a blob column (not a value waiting in an edit).
  bool GetBlobBytes(db::TField* field, std::string_view& value) override;

  // Rows fetched by the last opening (all of them, filtered or not; in a
  // single pass, the rows read so far); 0 when closed.
  int FetchedRowCount() const;
  // True while the dataset reads its rows in a single pass.
  bool ReadingSinglePass() const { return FStream != nullptr; }

  void SetSinglePassHint(bool value) override { FSinglePassHint = value; }

  // Finds the first visible row whose key fields equal keyValues (one value,
  // or an array with one element per field) and moves there. Options:
  // loCaseInsensitive compares with SQLite's NOCASE (ASCII letters only),
  // loPartialKey compares the leading characters. Needs a table to write to
  // (raises "<dataset>: Operation not supported" otherwise).
  bool Locate(const rtl::String& keyFields, const rtl::Variant& keyValues,
              db::TLocateOptions options) override;

 protected:
  // The SELECT the dataset runs when it opens. REQUIRES: a connected handle.
  virtual rtl::String SelectText() = 0;
  // The table Post and Delete write to, as SelectText last found it; "" for a
  // read-only dataset. When not empty, SelectText's first column is the rowid.
  virtual rtl::String WriteTableName() const { return {}; }
  // The statement counting SelectText's rows, for a SelectText whose second
  // run within one read transaction gives the same rows in the same order
  // (a scan of a table by rowid); "" otherwise (the default). Only then may
  // the dataset be read in a single pass. As SelectText last found the table.
  virtual rtl::String CountText() const { return {}; }

  db::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(db::TRecordBuffer& buffer) override;
  int GetRecordSize() override;
  db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(db::TRecordBuffer buffer) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNoImpl(int value) override;

  void GetBookmarkData(db::TRecordBuffer buffer, db::TBookmark& data) override;
  void SetBookmarkData(db::TRecordBuffer buffer, const db::TBookmark& data) override;
  db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override;
  void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag value) override;
  void InternalGotoBookmark(const db::TBookmark& bookmark) override;

  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return FRows != nullptr; }
  void InternalRefresh() override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalInitRecord(db::TRecordBuffer buffer) override;
  bool GetCanModify() override;
  void ClearCalcFields(db::TRecordBuffer buffer) override;

  void Notification(rtl::TComponent* component, rtl::TOperation operation) override;

  // The handle of the connection, connecting it first when needed; raises when
  // no connection is assigned.
  sqlite3* ConnectedHandle();

 private:
  struct TFDRecordHeader {
    int32_t Row;
    db::TBookmarkFlag Flag;
  };
  static TFDRecordHeader* Header(db::TRecordBuffer buffer) {
    return reinterpret_cast<TFDRecordHeader*>(buffer);
  }
  void DefineFieldDefs(const TFDRowSet& rows);
  // The visible rows for the given settings; raises for a bad filter.
  std::vector<int32_t> ComputeVisible(const rtl::String& text, bool filtered,
                                      db::TFilterOptions options,
                                      const TFilterRecordEvent& onFilter);
  // Installs new visible rows on an open dataset and moves to the first one.
  void ApplyVisible(std::vector<int32_t> visible);
  // Position of row in FVisible, or -1.
  int PositionOf(int32_t row) const;
  // The row the current state's record stands for, or -1 for none.
  int32_t CurrentRow() const;
  db::TRecordBuffer CurrentBuffer() const;
  bool DecodeBookmark(const db::TBookmark& bookmark, int32_t& row) const;
  // --- single pass ---
  // Rows whose numbers are known: all rows, or the rows read so far.
  int RowsKnown() const;
  // The row set's row holding result row `row` (< RowsKnown()); in a single
  // pass, a row no longer held first makes the dataset hold every row.
  int RowOf(int32_t row);
  // Ends a single pass: every row of the result held, the cursor where it was.
  void HoldAllRows();
  db::TGetResult GetStreamRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck);
  // --- write-back (FDDataSetWrite.cpp) ---
  bool Writable() const { return FRows && FRows->HasRowIds() && !FWriteTable.empty(); }
  // The value waiting for column, or null when the field shows the fetched one.
  const TFDValue* PendingValue(int column) const;
  void SetPendingValue(int column, TFDValue value);
  // The row set, copied first when a blob stream shares it.
  TFDRowSet& OwnRows();
  // Reads the row with rowId back from the table into `row` (RowCount(): a new row).
  int RereadRow(int64_t rowId, int row);
  // Recomputes the visible rows after a write and puts the cursor on row (or
  // the position after where it stood when row is hidden or gone).
  void ShowRowsAfterWrite(int32_t row);
  // A stream whose bytes become the field's pending value when it is destroyed.
  std::unique_ptr<rtl::TStream> MakeBlobWriteStream(db::TField* field, db::TBlobStreamMode mode);
  // A pending value as a blob stream shows it (the column type's byte form).
  static std::string PendingBytes(const TFDValue& value, db::TFieldType type);
  static bool IsEditing(db::TDataSetState state) {
    return state == db::dsEdit || state == db::dsInsert;
  }

  static constexpr int kBookmarkSize = 8;  // int32 row, uint32 generation

  TFDConnection* FConnection = nullptr;
  db::TRecordBufferPool FBufferPool;  // the record buffers (freed before it goes)
  std::shared_ptr<TFDRowSet> FRows;  // null while closed
  std::unique_ptr<TFDRowStream> FStream;  // a single pass; null otherwise
  bool FSinglePassHint = false;
  rtl::String FWriteTable;            // WriteTableName() of the last opening
  std::shared_ptr<TFDEditRow> FEdit;  // pending values of the record in edit; null otherwise
  std::vector<int32_t> FVisible;
  int FCursor = -1;
  uint32_t FGeneration = 0;
  int32_t FFilterRow = -1;  // the row OnFilterRecord is asked about
};

}  // namespace phrasedb
