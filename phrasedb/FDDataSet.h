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
// followed by the calculation area of calculated and lookup fields.
// Bookmark (8 bytes): int32 row number, uint32 generation. Every opening gets
// a new process-wide generation, so a bookmark of an earlier opening is never
// valid; one of a row the filter now hides is not valid either.
//
// Refresh fetches the rows again with the same statement (its columns must keep
// their names and types) and stays on the same row number when it is still there.
//
// Read-only: CanModify is false; Edit, Insert, Append, Delete and writing to a
// data field or a blob raise "<dataset>: Cannot modify a read-only dataset".
// Blob streams read the fetched bytes (wide memo: UTF-16LE; memo: 8-bit code
// page; blob: the raw bytes).
//
// Ownership: the dataset owns its row set (shared with open blob streams); it
// refers to its connection, which closes it when it disconnects or goes away.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataset/DataSet.h"
#include "phrasedb/FDRowSet.h"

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

  // Rows fetched by the last opening (all of them, filtered or not); 0 when closed.
  int FetchedRowCount() const { return FRows ? FRows->RowCount() : 0; }

 protected:
  // The SELECT the dataset runs when it opens. REQUIRES: a connected handle.
  virtual rtl::String SelectText() = 0;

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
  bool GetCanModify() override { return false; }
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

  static constexpr int kBookmarkSize = 8;  // int32 row, uint32 generation

  TFDConnection* FConnection = nullptr;
  std::shared_ptr<const TFDRowSet> FRows;  // null while closed
  std::vector<int32_t> FVisible;
  int FCursor = -1;
  uint32_t FGeneration = 0;
  int32_t FFilterRow = -1;  // the row OnFilterRecord is asked about
};

}  // namespace phrasedb
