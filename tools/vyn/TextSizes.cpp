#include "tools/vyn/TextSizes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "phrasedb/FDTable.h"
#include "rtl/TextBytes.h"
#include "rtl/Utf.h"

namespace vyncli {

namespace {

// The aggregate's state, one per statement: whether some text could not be
// measured, then the longest text so far of each argument.
struct TLongest {
  int64_t Unmeasured;
  int64_t Count;     // arguments
  int64_t Units[1];  // as many as the aggregate has arguments
};

size_t StateBytes(int columns) {
  return sizeof(TLongest) + sizeof(int64_t) * static_cast<size_t>(std::max(columns - 1, 0));
}

constexpr const char* kFunction = "vyn_longest_utf16";

// vyn_longest_utf16(a, b, ...): one call per row for every text column.
void LongestStep(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* state =
      static_cast<TLongest*>(sqlite3_aggregate_context(context, static_cast<int>(StateBytes(argc))));
  if (state == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if (state->Unmeasured != 0) return;
  state->Count = argc;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    // The table object reads every non-null value of a text column this
    // way: SQLite's text of it, in UTF-8. Its field's text never has more
    // units than those bytes (a well-formed 4-byte character is 2 units, any
    // other character or replaced byte 1), so a text no longer in bytes than
    // the longest so far cannot be longer, whatever its bytes are.
    int64_t& longest = state->Units[i];
    const int bytes = sqlite3_value_bytes(argv[i]);
    if (bytes <= longest) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    const std::string_view utf8(text != nullptr ? text : "", text != nullptr ? bytes : 0);
    // Checked and counted in one pass.
    const int64_t units = rtl::WellFormedUtf8Units(utf8);
    if (units < 0) {
      state->Unmeasured = 1;
      return;
    }
    longest = std::max(longest, units);
  }
}

// The longest of each argument as a blob of int64 values; null when a text
// could not be measured; the integer 0 when no row was stepped (no state).
void LongestFinal(sqlite3_context* context) {
  auto* state = static_cast<TLongest*>(sqlite3_aggregate_context(context, 0));
  if (state == nullptr) {
    sqlite3_result_int64(context, 0);
    return;
  }
  if (state->Unmeasured != 0) {
    sqlite3_result_null(context);
    return;
  }
  // The state lives until the statement resets: SQLite copies the blob.
  sqlite3_result_blob(context, state->Units, static_cast<int>(sizeof(int64_t) * state->Count),
                      SQLITE_TRANSIENT);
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
    sqlite3_create_function_v2(Db, kFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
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
  sql += std::string(kFunction) + "(";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] < 1 || columns[i] > columnCount) return std::nullopt;
    sql += (i > 0 ? ", c" : "c") + std::to_string(columns[i]);
  }
  sql += ")";
  sql += " FROM " + rows;

  if (sqlite3_create_function_v2(db, kFunction, -1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                 nullptr, LongestStep, LongestFinal, nullptr) != SQLITE_OK)
    return std::nullopt;
  TFunctionGuard unregister{db};
  TStatement statement;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement.Stmt, nullptr) != SQLITE_OK)
    return std::nullopt;
  if (sqlite3_step(statement.Stmt) != SQLITE_ROW) return std::nullopt;
  // No row: no state, every column's longest is 0.
  const int type = sqlite3_column_type(statement.Stmt, 0);
  if (type == SQLITE_INTEGER) return longest;
  if (type != SQLITE_BLOB) return std::nullopt;
  const void* blob = sqlite3_column_blob(statement.Stmt, 0);
  if (blob == nullptr || static_cast<size_t>(sqlite3_column_bytes(statement.Stmt, 0)) !=
                             sizeof(int64_t) * columns.size())
    return std::nullopt;
  for (size_t i = 0; i < columns.size(); ++i) {
    int64_t units;
    std::memcpy(&units, static_cast<const char*>(blob) + sizeof(int64_t) * i, sizeof units);
    longest[i] = static_cast<int>(std::min<int64_t>(units, INT32_MAX));
  }
  return longest;
}

}  // namespace vyncli
