// Errors of the SQLite data-access layer.
//
// EFDException is the root of this layer's errors; it is an EDatabaseError so
// that callers catching the dataset framework's errors see these too.
// EFDDBEngineException carries a failure reported by the SQLite library: its
// message is SQLite's own text (sqlite3_errmsg), prefixed with the name of the
// component that ran the statement when that component has a name
// ("FDConnection1: unable to open database file"), and ErrorCode() is SQLite's
// extended result code.
#pragma once

#include "dataset/DBError.h"
#include "rtl/StringTypes.h"

struct sqlite3;

namespace rtl {
class TComponent;
}

namespace phrasedb {

RTL_DECLARE_EXCEPTION(EFDException, db::EDatabaseError);

class EFDDBEngineException : public EFDException {
 public:
  EFDDBEngineException(rtl::String message, int errorCode)
      : EFDException(std::move(message)), FErrorCode(errorCode) {}
  // SQLite's extended result code (SQLITE_CANTOPEN, SQLITE_ERROR, ...).
  int ErrorCode() const { return FErrorCode; }

 private:
  int FErrorCode;
};

// Raises EFDDBEngineException with the connection's current SQLite error text
// and code. REQUIRES: db is a handle whose last call failed (or null, which
// gives SQLite's out-of-memory text). A missing table in a database that holds
// no tables at all gets EmptyDatabaseNote after SQLite's text.
[[noreturn]] void RaiseSQLiteError(sqlite3* db, const rtl::TComponent* component);
// When db's main database is a file that holds no tables: a note that names its file and says
// it is empty (" (the database \"<file>\" that the connection opened is empty
// ...)"), which is what a missing table means when the file was missing and
// connecting made a new one. Otherwise an empty text. Runs a statement on db,
// so take the handle's error text first.
rtl::String EmptyDatabaseNote(sqlite3* db);
// Raises EFDDBEngineException with the given SQLite text and code.
[[noreturn]] void RaiseSQLiteError(rtl::StringView message, int errorCode,
                                   const rtl::TComponent* component);
// Raises EFDException with the message (component name in front).
[[noreturn]] void RaiseFDError(rtl::StringView message, const rtl::TComponent* component);

}  // namespace phrasedb
