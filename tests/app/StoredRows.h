// Test helper: the rows of "\test\PHRASE.SDB" as SQLite holds them, and what
// the memory table of route 3 keeps of them (a plain model of the load): each
// text converted to the system's 8-bit code page and cut after the last whole
// character that fits in its field (DTYPE 20, DNO 10, PHRASE 30 bytes).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "rtl/CodePage.h"
#include "rtl/Paths.h"
#include "rtl/Utf.h"

namespace apptest {

struct StoredRow {
  std::optional<std::string> dtype, dno, phrase;  // UTF-8; nullopt = NULL
  std::optional<std::string> pict1;               // bytes; nullopt = NULL
};

// Every row of PHRASE in rowid order (the table object's order).
inline std::vector<StoredRow> ReadStoredRows() {
  std::vector<StoredRow> rows;
  sqlite3* db = nullptr;
  const std::string file = rtl::ToUtf8(rtl::RootedPath(u"\\test\\PHRASE.SDB"));
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "select DTYPE, DNO, PHRASE, PICT1 from PHRASE order by rowid",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  auto column = [&](int c) -> std::optional<std::string> {
    if (sqlite3_column_type(stmt, c) == SQLITE_NULL) return std::nullopt;
    const void* data = sqlite3_column_blob(stmt, c);
    const int size = sqlite3_column_bytes(stmt, c);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  while (sqlite3_step(stmt) == SQLITE_ROW)
    rows.push_back({column(0), column(1), column(2), column(3)});
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// The text a string field of `size` bytes keeps of `utf8`: character by
// character in the ANSI code page, up to the last one that fits whole.
inline rtl::String Kept(const std::string& utf8, size_t size) {
  const rtl::String text = rtl::FromUtf8(utf8);
  std::string kept;
  for (size_t i = 0; i < text.size();) {
    const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
    const size_t units = pair ? 2 : 1;
    const std::string bytes = rtl::StringToAnsi(rtl::StringView(text).substr(i, units));
    if (kept.size() + bytes.size() > size) break;
    kept += bytes;
    i += units;
  }
  return rtl::AnsiToString(kept);
}

inline std::string KeptUtf8(const std::optional<std::string>& value, size_t size) {
  return value ? rtl::ToUtf8(Kept(*value, size)) : std::string();
}

// The rows list 3 shows for the stored rows ("H:" header, "I:" item): a header
// whenever the kept PHRASE differs from the previous record's (the walk starts
// from the empty text), then the record's kept DNO.
inline std::vector<std::string> ExpectedListRows(const std::vector<StoredRow>& rows,
                                                 bool onlyJ = false) {
  std::vector<std::string> list;
  std::string previous;
  for (const StoredRow& row : rows) {
    if (onlyJ && KeptUtf8(row.dtype, 20) != "J") continue;
    const std::string header = KeptUtf8(row.phrase, 30);
    if (header != previous) list.push_back("H:" + header);
    previous = header;
    list.push_back("I:" + KeptUtf8(row.dno, 10));
  }
  return list;
}

// Sets the ANSI code page for its lifetime.
class CodePageOverride {
 public:
  explicit CodePageOverride(const char* name) : FSaved(rtl::AnsiCodePageName()) {
    rtl::SetAnsiCodePage(name);
  }
  ~CodePageOverride() { rtl::SetAnsiCodePage(FSaved.c_str()); }
  CodePageOverride(const CodePageOverride&) = delete;
  CodePageOverride& operator=(const CodePageOverride&) = delete;

 private:
  std::string FSaved;
};

}  // namespace apptest
