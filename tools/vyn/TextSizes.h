// The longest text of some columns of an SQLite table, in UTF-16 units: what
// `vyn import` sizes the wide-string fields of text columns by.
//
// Two ways give the same answer. The walk reads every row through the table
// object (the text each field hands, counted as the field's units). The SQL
// way asks SQLite for it in one statement: an aggregate function registered on
// the connection for that statement counts each value's UTF-16 units from the
// UTF-8 text SQLite gives the table object for the same value, without field
// objects or a row cache. A text that is not well-formed UTF-8 (which the
// table object decodes its own way) is beyond it when it could be the longest:
// the SQL way then answers nothing and the caller walks. (It cannot be the
// longest when it has no more bytes than the longest so far has units: the
// table object's decoding never makes more units than bytes.)
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "rtl/StringTypes.h"

struct sqlite3;

namespace phrasedb {
class TFDTable;
}

namespace db {
class TField;
}

namespace vyncli {

// UTF-16 units of a well-formed UTF-8 text: one per character, two for a
// character beyond the basic plane (a 4-byte sequence).
int Utf16Length(std::string_view utf8);

// For each of `fields` (text fields of the open `source`, a table object over a
// table or view), the longest of its values in UTF-16 units (0 for a column of
// nulls and empty texts), read by walking the source from its first record.
std::vector<int> LongestTextsByWalk(phrasedb::TFDTable& source,
                                    const std::vector<db::TField*>& fields);

// The same, computed by SQLite on `db` over every row of `table` (whose
// `SELECT *` has `columnCount` columns; `columns` are 1-based positions in it).
// Nothing when SQLite refuses the statement or some value is not well-formed
// UTF-8, or when the columns outnumber what an SQL function may take.
// Registers its function on `db` for the statement only.
std::optional<std::vector<int>> LongestTextsBySql(sqlite3* db, const rtl::String& table,
                                                  int columnCount,
                                                  const std::vector<int>& columns);

}  // namespace vyncli
