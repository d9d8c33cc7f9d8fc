// Test fixture for the vyn tool: runs the built program (its path comes from the
// build as VYN_TOOL) with arguments in a fresh temporary folder and captures its
// exit status, standard output and standard error; writes SQLite databases with
// the SQLite C API (not through the layer under test).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/Files.h"
#include "rtl/Utf.h"

namespace tooltest {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A value of an SQLite row: null, integer, real, text or blob.
struct TValue {
  enum TKind { Null, Int, Real, Text, Blob } Kind = Null;
  long long I = 0;
  double R = 0;
  std::string S;
  static TValue Nul() { return {}; }
  static TValue Integer(long long v) { TValue x; x.Kind = Int; x.I = v; return x; }
  static TValue Float(double v) { TValue x; x.Kind = Real; x.R = v; return x; }
  static TValue Str(std::string v) { TValue x; x.Kind = Text; x.S = std::move(v); return x; }
  static TValue Bytes(std::string v) { TValue x; x.Kind = Blob; x.S = std::move(v); return x; }
};

class ToolTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return rtl::ToUtf8(FTemp.File(rtl::FromUtf8(name))); }

  // Runs vyn with args; standard input is empty. locale, when given, is the
  // LC_ALL the program runs under (it decides the 8-bit code page).
  TRun Vyn(const std::vector<std::string>& args, const std::string& locale = "") const {
    std::string cmd = locale.empty() ? "" : "env LC_ALL=" + Quote(locale) + " ";
    cmd += Quote(VYN_TOOL);
    for (const std::string& a : args) cmd += " " + Quote(a);
    const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
    cmd += " </dev/null >" + Quote(out) + " 2>" + Quote(err);
    const int raw = std::system(cmd.c_str());
    TRun r;
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    r.Out = ReadFile(out);
    r.Err = ReadFile(err);
    return r;
  }

  // Creates the database at path with `schema`, then inserts rows into `table`.
  static void MakeDb(const std::string& path, const std::string& schema, const std::string& table,
                     const std::vector<std::vector<TValue>>& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, ("BEGIN;" + schema).c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    for (const auto& row : rows) {
      std::string sql = "INSERT INTO \"" + table + "\" VALUES (";
      for (size_t i = 0; i < row.size(); ++i) sql += i ? ",?" : "?";
      sql += ")";
      sqlite3_stmt* stmt = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
      for (size_t i = 0; i < row.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        const TValue& v = row[i];
        switch (v.Kind) {
          case TValue::Null: sqlite3_bind_null(stmt, n); break;
          case TValue::Int: sqlite3_bind_int64(stmt, n, v.I); break;
          case TValue::Real: sqlite3_bind_double(stmt, n, v.R); break;
          case TValue::Text: sqlite3_bind_text(stmt, n, v.S.data(), static_cast<int>(v.S.size()), SQLITE_TRANSIENT); break;
          case TValue::Blob: sqlite3_bind_blob(stmt, n, v.S.data(), static_cast<int>(v.S.size()), SQLITE_TRANSIENT); break;
        }
      }
      ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_finalize(stmt);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // Rows of `sql` as text ("NULL" for null), one string per row, values joined by "|".
  static std::vector<std::string> Query(const std::string& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        const unsigned char* t = sqlite3_column_text(stmt, i);
        row += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  static std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    return out + "'";
  }

  rtl::TTempDirectory FTemp{u"vyntool"};
};

// The phrase table as the application creates it.
inline const char* const kPhraseSchema =
    "CREATE TABLE IF NOT EXISTS [PHRASE] ([DTYPE]        TEXT, [DNO]          TEXT, "
    "[PHRASE]       TEXT, [NUM]          FLOAT,[PICT1]        BLOB);";

inline const char* const kWindowFields =
    "DTYPE:String:20;DNO:String:10;PHRASE:String:30;PICT1:Graphic";

}  // namespace tooltest
