// TFDTable: finding the table in the schema and selecting all of it.
#include "phrasedb/FDTable.h"

#include <sqlite3.h>

#include <utility>

#include "dataset/FieldDefs.h"
#include "phrasedb/FDError.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace phrasedb {

namespace {

// Finalizes the statement on every way out of SelectText, including when a Raise call throws;
// sqlite3_finalize accepts a null statement and does nothing.
struct TStatementGuard {
  sqlite3_stmt* Stmt = nullptr;
  ~TStatementGuard() { sqlite3_finalize(Stmt); }
};

}  // namespace

// Each double quote inside the name is doubled, so the name a"b becomes "a""b" and cannot close
// the identifier early.
rtl::String QuoteIdentifier(rtl::StringView name) {
  rtl::String out = u"\"";
  for (char16_t c : name) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
  return out;
}

TFDTable::TFDTable(rtl::TComponent* owner) : TFDDataSet(owner) {}

TFDTable::~TFDTable() = default;

void TFDTable::SetTableName(const rtl::String& value) {
  // An unchanged name returns before CheckInactive, so assigning the same name to an open dataset
  // does not raise.
  if (value == FTableName) return;
  CheckInactive();
  FTableName = value;
  // Clears the updated flag on the field definitions, because the fields described so far belong
  // to the previous table.
  FieldDefs().SetUpdated(false);
}

rtl::String TFDTable::SelectText() {
  if (FTableName.empty()) RaiseFDError(u"Table name is not specified", this);
  sqlite3* db = ConnectedHandle();
  // The name is a bound parameter here and a quoted identifier below: it is
  // never read as SQL.
  static constexpr const char* kLookup =
      "SELECT name, type, sql FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 "
      "COLLATE NOCASE";
  TStatementGuard guard;
  if (sqlite3_prepare_v2(db, kLookup, -1, &guard.Stmt, nullptr) != SQLITE_OK)
    RaiseSQLiteError(db, this);
  // The length is in bytes: two per char16_t unit. SQLITE_TRANSIENT makes SQLite copy the text, so
  // FTableName need not outlive the step.
  sqlite3_bind_text16(guard.Stmt, 1, FTableName.data(), static_cast<int>(FTableName.size() * 2),
                      SQLITE_TRANSIENT);
  int rc = sqlite3_step(guard.Stmt);
  if (rc == SQLITE_DONE) {
    rtl::String message = u"no such table: " + FTableName;
    // Finalizes the lookup and nulls the guard's pointer before EmptyDatabaseNote uses the
    // connection, so the guard does not finalize the statement a second time.
    sqlite3_finalize(std::exchange(guard.Stmt, nullptr));
    RaiseSQLiteError(message + EmptyDatabaseNote(db), SQLITE_ERROR, this);
  }
  if (rc != SQLITE_ROW) RaiseSQLiteError(db, this);
  const void* name = sqlite3_column_text16(guard.Stmt, 0);
  // Uses the name as the schema spells it, because the lookup ignores case: TableName "items" that
  // finds "Items" selects from "Items".
  rtl::String table = name ? rtl::String(static_cast<const char16_t*>(name)) : FTableName;
  // Rows of an ordinary table are written back by rowid; views and tables
  // without rowids are read only.
  const unsigned char* type = sqlite3_column_text(guard.Stmt, 1);
  const unsigned char* schema = sqlite3_column_text(guard.Stmt, 2);
  // A schema of CREATE TABLE t(a PRIMARY KEY) without rowid, in any letter case, upper-cases to
  // contain WITHOUT ROWID and gives false. A row whose sql is null counts as having rowids.
  const bool hasRowId =
      type != nullptr && std::string_view(reinterpret_cast<const char*>(type)) == "table" &&
      (schema == nullptr ||
       !rtl::ContainsStr(rtl::UpperCase(rtl::FromUtf8(reinterpret_cast<const char*>(schema))),
                         u"WITHOUT ROWID"));
  // An empty write name marks the dataset read only and makes CountText return no query.
  FWriteTableName = hasRowId ? table : rtl::String();
  if (hasRowId) return u"SELECT _rowid_, * FROM " + QuoteIdentifier(table);
  return u"SELECT * FROM " + QuoteIdentifier(table);
}

rtl::String TFDTable::CountText() const {
  // Also empty before SelectText has run, because FWriteTableName is only set there.
  if (FWriteTableName.empty()) return {};
  return u"SELECT count(*) FROM " + QuoteIdentifier(FWriteTableName);
}

}  // namespace phrasedb
