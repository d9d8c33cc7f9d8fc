// TFDRowStream: a SELECT read one row at a time within one read transaction.
#include "phrasedb/FDRowStream.h"

#include <sqlite3.h>

#include <algorithm>

#include "phrasedb/FDError.h"
#include "rtl/Utf.h"

namespace phrasedb {

// Start keeps everything FetchAll needs to run the statement again, then prepares it. If Prepare
// raises, the stream's destructor finalizes FStmt, because the statement already belongs to the
// stream.
std::unique_ptr<TFDRowStream> TFDRowStream::Start(sqlite3* db, const rtl::String& sql,
                                                  bool unicode, int maxRows,
                                                  const rtl::TComponent* component,
                                                  bool withRowId,
                                                  std::shared_ptr<TFDRowSet>& rows) {
  std::unique_ptr<TFDRowStream> stream(new TFDRowStream);
  stream->FDb = db;
  stream->FSql = sql;
  stream->FUnicode = unicode;
  stream->FMaxRows = maxRows;
  stream->FWithRowId = withRowId;
  stream->FComponent = component;
  rows = TFDRowSet::Prepare(db, sql, unicode, component, withRowId, stream->FStmt);
  // Answering null destroys the stream and finalizes the statement before the read transaction
  // starts. `rows` stays described but empty.
  for (const TFDColumn& column : rows->Columns())
    if (column.DataType == db::ftUnknown) return nullptr;
  // The schema table has a row for the table being read: stepped once and
  // never reset, this statement holds the read transaction until the end.
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master", -1, &stream->FHold, nullptr) !=
      SQLITE_OK)
    RaiseSQLiteError(db, component);
  // Both SQLITE_ROW and SQLITE_DONE are accepted; any other code raises.
  const int rc = sqlite3_step(stream->FHold);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSQLiteError(db, component);
  return stream;
}

TFDRowStream::~TFDRowStream() {
  sqlite3_finalize(FStmt);
  sqlite3_finalize(FHold);
}

bool TFDRowStream::Next(std::shared_ptr<TFDRowSet>& rows) {
  if (FDone) return false;
  // With a row limit, the statement is not stepped again once FRead reaches it. For maxRows 2, the
  // third call answers false.
  if (FMaxRows > 0 && FRead >= FMaxRows) {
    FDone = true;
    return false;
  }
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_DONE) {
    FDone = true;
    return false;
  }
  if (rc != SQLITE_ROW) RaiseSQLiteError(FDb, FComponent);
  // StoreRow with row 0 on an empty set appends the row, so the result's first row becomes row 0
  // and stays there.
  if (FRead == 0) {
    rows->StoreRow(FStmt, 0, FUnicode);
  } else {
    // ReadAsSecondRow overwrites the reused block, so a shared set is copied first to keep the
    // other holder's row 1 intact.
    if (rows.use_count() > 1) rows = std::make_shared<TFDRowSet>(*rows);
    rows->ReadAsSecondRow(FStmt, FUnicode);
  }
  // FRead counts only stored rows; when a call raises, FRead and FDone keep their values.
  ++FRead;
  return true;
}

int TFDRowStream::CountRows(const rtl::String& countSql) {
  // Once done, FRead is the exact count, so countSql is not run.
  if (FDone) return FRead;
  const std::string text = rtl::ToUtf8(countSql);
  sqlite3_stmt* stmt = nullptr;
  struct TFinalize {
    sqlite3_stmt*& Stmt;
    ~TFinalize() { sqlite3_finalize(Stmt); }
  } finalize{stmt};
  if (sqlite3_prepare_v2(FDb, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr) !=
          SQLITE_OK ||
      stmt == nullptr)
    RaiseSQLiteError(FDb, FComponent);
  if (sqlite3_step(stmt) != SQLITE_ROW) RaiseSQLiteError(FDb, FComponent);
  int64_t count = sqlite3_column_int64(stmt, 0);
  if (FMaxRows > 0) count = std::min<int64_t>(count, FMaxRows);
  return static_cast<int>(std::min<int64_t>(count, INT32_MAX));
}

std::shared_ptr<TFDRowSet> TFDRowStream::FetchAll() {
  // Run steps the statement from its start; because FHold keeps the read transaction open, it
  // reads the same rows the stream served.
  return TFDRowSet::Run(FDb, FSql, FUnicode, true, FMaxRows, FComponent, FWithRowId);
}

}  // namespace phrasedb
