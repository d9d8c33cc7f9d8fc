#include "tools/vyn/TextSizes.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "phrasedb/FDTable.h"
#include "rtl/TextBytes.h"
#include "rtl/Utf.h"

namespace vyncli {

namespace {

// The aggregate's state: the longest text so far, or that some text could not
// be measured.
struct TLongest {
  int64_t Units;
  bool Unmeasured;
};

constexpr const char* kFunction = "vyn_longest_utf16";

void LongestStep(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* state = static_cast<TLongest*>(sqlite3_aggregate_context(context, sizeof(TLongest)));
  if (state == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if (state->Unmeasured || sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  // The table object reads every non-null value of a text column this way:
  // SQLite's text of it, in UTF-8. Its field's text never has more units
  // than those bytes (a well-formed 4-byte character is 2 units, any other
  // character or replaced byte 1), so a text no longer in bytes than the
  // longest so far cannot be longer, whatever its bytes are.
  const int bytes = sqlite3_value_bytes(argv[0]);
  if (bytes <= state->Units) return;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string_view utf8(text != nullptr ? text : "", text != nullptr ? bytes : 0);
  if (!rtl::IsWellFormedUtf8(utf8)) {
    state->Unmeasured = true;
    return;
  }
  state->Units = std::max<int64_t>(state->Units, Utf16Length(utf8));
}

void LongestFinal(sqlite3_context* context) {
  // No context when no row was stepped: the state is then all zero.
  auto* state = static_cast<TLongest*>(sqlite3_aggregate_context(context, 0));
  if (state != nullptr && state->Unmeasured) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_int64(context, state != nullptr ? state->Units : 0);
}

std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Unregisters the function when the statement is done with it.
struct TFunctionGuard {
  sqlite3* Db;
  ~TFunctionGuard() {
    sqlite3_create_function_v2(Db, kFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
  }
};

struct TStatement {
  sqlite3_stmt* Stmt = nullptr;
  ~TStatement() { sqlite3_finalize(Stmt); }
};

}  // namespace

int Utf16Length(std::string_view utf8) {
  int units = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::vector<int> LongestTextsByWalk(phrasedb::TFDTable& source,
                                    const std::vector<db::TField*>& fields) {
  std::vector<int> longest(fields.size(), 0);
  if (fields.empty()) return longest;
  db::TDisableControlsGuard quiet(source);
  for (source.First(); !source.Eof(); source.Next())
    for (size_t i = 0; i < fields.size(); ++i) {
      db::TField* f = fields[i];
      // From the bytes the source holds when it can hand them (no string is
      // made), else from the field's text.
      std::string_view utf8;
      const int length = f->DataSet()->GetTextUtf8(f, utf8)
                             ? Utf16Length(utf8)
                             : static_cast<int>(f->AsString().size());
      longest[i] = std::max(longest[i], length);
    }
  return longest;
}

std::optional<std::vector<int>> LongestTextsBySql(sqlite3* db, const rtl::String& table,
                                                  int columnCount,
                                                  const std::vector<int>& columns) {
  if (db == nullptr || columnCount <= 0) return std::nullopt;
  std::vector<int> longest(columns.size(), 0);
  if (columns.empty()) return longest;
  // The columns of `SELECT *` renamed by position, so that no column name has
  // to be known: the table object reads them by position too.
  // The rows' name must differ from the table's, which it would hide.
  const std::string name = rtl::ToUtf8(table);
  std::string rows = "vyn_rows";
  while (sqlite3_stricmp(rows.c_str(), name.c_str()) == 0) rows += "_";
  std::string sql = "WITH " + rows + "(";
  for (int c = 1; c <= columnCount; ++c) sql += (c > 1 ? ",c" : "c") + std::to_string(c);
  sql += ") AS (SELECT * FROM " + Quoted(name) + ") SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] < 1 || columns[i] > columnCount) return std::nullopt;
    sql += (i > 0 ? ", " : "") + std::string(kFunction) + "(c" + std::to_string(columns[i]) + ")";
  }
  sql += " FROM " + rows;

  if (sqlite3_create_function_v2(db, kFunction, 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                 nullptr, LongestStep, LongestFinal, nullptr) != SQLITE_OK)
    return std::nullopt;
  TFunctionGuard unregister{db};
  TStatement statement;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement.Stmt, nullptr) != SQLITE_OK)
    return std::nullopt;
  if (sqlite3_step(statement.Stmt) != SQLITE_ROW) return std::nullopt;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (sqlite3_column_type(statement.Stmt, static_cast<int>(i)) == SQLITE_NULL) return std::nullopt;
    const int64_t units = sqlite3_column_int64(statement.Stmt, static_cast<int>(i));
    longest[i] = static_cast<int>(std::min<int64_t>(units, INT32_MAX));
  }
  return longest;
}

}  // namespace vyncli
