// TFDRowStream: one SELECT read a row at a time, for a dataset that is walked
// once from its first row to its end and then closed (the single-pass hint of
// the dataset framework, TDataSet::SetSinglePassHint).
//
// The rows go into the dataset's row set, which then holds at most two rows:
// row 0 is the result's first row, kept (a walk that bookmarked its start
// returns there), and row 1 the row read last, in one block reused for every
// row (TFDRowSet::ReadAsSecondRow): rows the walk has passed cost no memory.
// Row numbers stay those of the whole result; Slot maps one to the set's row,
// or answers -1 when that row is no longer held. A dataset asked for such a
// row reads the whole result again (FetchAll) and goes on as if it had held
// every row from the start: same rows, same order, same row numbers, because
//   - the stream is offered only for statements whose order is fixed by the
//     data (a scan of a table by rowid: the dataset gives a count statement
//     only then), and
//   - the stream keeps the connection's read transaction open from its start
//     to its end (a small statement stepped once and not reset), so the
//     database cannot change under it. Writers of other connections wait (or
//     are refused) until the stream ends, as during any read.
//
// Only for results whose column types are all declared: a column typed by its
// values would need every row before the first is served (Start answers null
// then, and the dataset holds its rows as usual).
//
// Ownership: owns its statements (finalized with it); the row set belongs to
// the dataset, which hands it to Next. Not thread-safe (the connection's thread).
#pragma once

#include <memory>

#include "phrasedb/FDRowSet.h"

namespace phrasedb {

class TFDRowStream {
 public:
  // Prepares sql, sets `rows` to an empty row set describing its columns and
  // starts the read transaction. Null (rows still described, nothing kept)
  // when a column has no declared type. Raises SQLite's errors as Run does.
  static std::unique_ptr<TFDRowStream> Start(sqlite3* db, const rtl::String& sql, bool unicode,
                                             int maxRows, const rtl::TComponent* component,
                                             bool withRowId, std::shared_ptr<TFDRowSet>& rows);
  ~TFDRowStream();
  TFDRowStream(const TFDRowStream&) = delete;
  TFDRowStream& operator=(const TFDRowStream&) = delete;

  // Rows read so far; all of the result once Done.
  int RowsRead() const { return FRead; }
  bool Done() const { return FDone; }
  // Reads the next row into rows (row 0 for the first, row 1 after that; a
  // set that others share, such as a blob stream, is copied first); false at
  // the end. Raises SQLite's error (the stream then stays where it was).
  bool Next(std::shared_ptr<TFDRowSet>& rows);
  // The row set's row holding result row `row`, or -1 when it is not held.
  int Slot(int row) const {
    if (row == 0 && FRead > 0) return 0;
    if (row > 0 && row == FRead - 1) return 1;
    return -1;
  }
  // Rows of the whole result: countSql's answer (capped at the row limit), or
  // the rows read once Done.
  int CountRows(const rtl::String& countSql);
  // Every row of the result, read again within the stream's transaction.
  std::shared_ptr<TFDRowSet> FetchAll();

 private:
  TFDRowStream() = default;

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FStmt = nullptr;
  sqlite3_stmt* FHold = nullptr;  // keeps the read transaction open
  rtl::String FSql;
  bool FUnicode = true;
  int FMaxRows = 0;
  bool FWithRowId = false;
  const rtl::TComponent* FComponent = nullptr;
  int FRead = 0;
  bool FDone = false;
};

}  // namespace phrasedb
