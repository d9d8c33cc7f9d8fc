// Raising this layer's errors with SQLite's text.
#include "phrasedb/FDError.h"

#include <sqlite3.h>

#include "rtl/Utf.h"

namespace phrasedb {

// The extended code is read before the text, and both are read before EmptyDatabaseNote runs. With
// a null handle the code is SQLITE_NOMEM, to match the out-of-memory text.
void RaiseSQLiteError(sqlite3* db, const rtl::TComponent* component) {
  // sqlite3_errmsg(nullptr) answers SQLite's out-of-memory text.
  int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
  rtl::String message = rtl::FromUtf8(sqlite3_errmsg(db));
  // The note is built only after message holds SQLite's text. EmptyDatabaseNote prepares and steps
  // its own statement on db, which replaces the handle's error text.
  if (rtl::StringView(message).starts_with(u"no such table")) message += EmptyDatabaseNote(db);
  RaiseSQLiteError(message, code, component);
}

// Gives an empty text whenever any step fails: the prepare, a step that yields no row, or a count
// of tables that is not zero.
rtl::String EmptyDatabaseNote(sqlite3* db) {
  if (db == nullptr) return {};
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK)
    return {};
  bool empty = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int64(stmt, 0) == 0;
  sqlite3_finalize(stmt);
  if (!empty) return {};
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return {};  // a private in-memory database
  return u" (the database \"" + rtl::FromUtf8(file) +
         u"\" that the connection opened is empty: it holds no tables, as when no file was "
         u"there and connecting made a new one)";
}

void RaiseSQLiteError(rtl::StringView message, int errorCode, const rtl::TComponent* component) {
  throw EFDDBEngineException(db::ComponentMessage(message, component), errorCode);
}

void RaiseFDError(rtl::StringView message, const rtl::TComponent* component) {
  throw EFDException(db::ComponentMessage(message, component));
}

}  // namespace phrasedb
