// The phrase file the benchmarks read: the table PHRASE with n generated rows
// (DTYPE "J" on every third row, else "K"; DNO "d<i>"; a Chinese or Latin
// phrase with the row number; NUM i / 2; a 96-byte random picture, seed 7),
// written in one transaction. Aborts on an SQLite error.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace benchphrase {

inline const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS [PHRASE] ([DTYPE] TEXT, [DNO] TEXT, [PHRASE] TEXT, [NUM] FLOAT, "
    "[PICT1] BLOB)";

inline void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

inline void WritePhraseFile(const std::string& path, int n) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO PHRASE VALUES (?1, ?2, ?3, ?4, ?5)", -1, &stmt, nullptr), db);
  const char* phrases[] = {"天下没有不散的筵席", "A phrase of some length", "café crème", "混合 mixed"};
  std::mt19937 random(7);
  std::string pict(96, '\0');
  for (int i = 0; i < n; ++i) {
    std::string dtype = i % 3 == 0 ? "J" : "K";
    std::string dno = "d" + std::to_string(i);
    std::string phrase = std::string(phrases[i % 4]) + " " + std::to_string(i);
    for (char& c : pict) c = static_cast<char>(random() & 0xFF);
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, dtype.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, dno.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, phrase.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(stmt, 4, i * 0.5);
    sqlite3_bind_blob(stmt, 5, pict.data(), static_cast<int>(pict.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(stmt), db);
  }
  sqlite3_finalize(stmt);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

}  // namespace benchphrase
