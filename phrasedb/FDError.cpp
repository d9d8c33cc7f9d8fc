// Raising this layer's errors with SQLite's text.
#include "phrasedb/FDError.h"

#include <sqlite3.h>

#include "rtl/Utf.h"

namespace phrasedb {

void RaiseSQLiteError(sqlite3* db, const rtl::TComponent* component) {
  // sqlite3_errmsg(nullptr) answers SQLite's out-of-memory text.
  int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
  RaiseSQLiteError(rtl::FromUtf8(sqlite3_errmsg(db)), code, component);
}

void RaiseSQLiteError(rtl::StringView message, int errorCode, const rtl::TComponent* component) {
  throw EFDDBEngineException(db::ComponentMessage(message, component), errorCode);
}

void RaiseFDError(rtl::StringView message, const rtl::TComponent* component) {
  throw EFDException(db::ComponentMessage(message, component));
}

}  // namespace phrasedb
