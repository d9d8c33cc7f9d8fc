// Filtering, searching and sorting of the memory table beside SQLite ":memory:"
// on the same rows (100k and 1M): a filtered walk, 10,000 key lookups on an
// indexed field, and sorting on a text column followed by a walk.
//
// Rows: DTYPE one of ten one-letter types ("J" about a tenth), DNO a unique
// seven-digit text, PHRASE twelve random lower-case letters, NUM the row number.
// After the Google Benchmark table, one line per engine/reference pair gives
// the ratio of their real times and the target.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "memtable/vynMemTable.h"
#include "rtl/Variant.h"

namespace {

struct Rows {
  std::vector<std::string> DType, DNo, Phrase;
};

// Builds the rows once per n and keeps them in a function-static map, so the engine table and the
// SQLite table for the same n hold identical data; the returned reference stays valid because
// std::map never moves its nodes when later sizes are added.
const Rows& MakeRows(int n) {
  static std::map<int, Rows> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  Rows r;
  std::mt19937 rng(42);
  // DNO is drawn from a shuffled 0..n-1, so every key is unique but rows are not in key order; for
  // n = 100,000 the keys run "0000000" to "0099999", each once.
  std::vector<int> perm(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) perm[static_cast<size_t>(i)] = i;
  std::shuffle(perm.begin(), perm.end(), rng);
  for (int i = 0; i < n; ++i) {
    // rng() % 10 yields 'A' to 'J', so about one row in ten gets "J".
    r.DType.push_back(std::string(1, static_cast<char>('A' + rng() % 10)));
    char dno[16];
    // Zero-padding to seven digits keeps every key the same width, so text order matches numeric
    // order; 1,000,000 rows need at most "0999999".
    std::snprintf(dno, sizeof dno, "%07d", perm[static_cast<size_t>(i)]);
    r.DNo.push_back(dno);
    std::string phrase(12, 'a');
    for (char& c : phrase) c = static_cast<char>('a' + rng() % 26);
    r.Phrase.push_back(phrase);
  }
  return cache.emplace(n, std::move(r)).first->second;
}

// --- the engine ---------------------------------------------------------------------------

vyn::TvynMemTable& EngineTable(int n) {
  // Built once per n and shared by all three engine benchmarks, so each benchmark must undo the
  // filter, index or sort it sets before it returns.
  static std::map<int, std::unique_ptr<vyn::TvynMemTable>> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return *it->second;
  const Rows& rows = MakeRows(n);
  auto t = std::make_unique<vyn::TvynMemTable>(nullptr);
  t->SetName(u"vynMemTable1");
  t->FieldDefs().Add(u"DTYPE", db::ftString, 20, false);
  t->FieldDefs().Add(u"DNO", db::ftString, 10, false);
  t->FieldDefs().Add(u"PHRASE", db::ftString, 40, false);
  t->FieldDefs().Add(u"NUM", db::ftInteger, 0, false);
  t->Open();
  db::TField* f0 = t->Fields().Fields(0);
  db::TField* f1 = t->Fields().Fields(1);
  db::TField* f2 = t->Fields().Fields(2);
  db::TField* f3 = t->Fields().Fields(3);
  t->DisableControls();
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    t->Append();
    f0->SetAsVariant(rtl::Variant(rows.DType[k].c_str()));
    f1->SetAsVariant(rtl::Variant(rows.DNo[k].c_str()));
    f2->SetAsVariant(rtl::Variant(rows.Phrase[k].c_str()));
    // NUM is the row number i.
    f3->SetAsVariant(i);
    t->Post();
  }
  t->EnableControls();
  return *cache.emplace(n, std::move(t)).first->second;
}

void EngineFilterWalk(benchmark::State& state) {
  vyn::TvynMemTable& t = EngineTable(static_cast<int>(state.range(0)));
  // Clears any index left set, so the filtered walk runs without one.
  t.SetIndexFieldNames(u"");
  // The same filter text as SFilterJ in Unit1.h.
  t.SetFilter(u"DTYPE= 'J' ");
  t.SetFiltered(true);
  int64_t seen = 0;
  for (auto _ : state) {
    // seen accumulates over all iterations; DoNotOptimize below keeps the walks from being
    // dropped.
    for (t.First(); !t.Eof(); t.Next()) ++seen;
  }
  benchmark::DoNotOptimize(seen);
  // Restores the unfiltered state for the next benchmark on the shared table.
  t.SetFiltered(false);
  t.SetFilter(u"");
}

void EngineLocate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  vyn::TvynMemTable& t = EngineTable(n);
  const Rows& rows = MakeRows(n);
  t.SetIndexFieldNames(u"DNO");
  std::mt19937 rng(7);
  std::vector<rtl::Variant> keys;
  // 10,000 keys drawn from existing DNO values with seed 7, so every Locate should succeed; a key
  // may be drawn more than once.
  for (int i = 0; i < 10000; ++i) keys.emplace_back(rows.DNo[rng() % static_cast<size_t>(n)].c_str());
  int found = 0;
  for (auto _ : state) {
    for (const rtl::Variant& key : keys) found += t.Locate(u"DNO", key, {}) ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
  t.SetIndexFieldNames(u"");
}

void EngineSortWalk(benchmark::State& state) {
  vyn::TvynMemTable& t = EngineTable(static_cast<int>(state.range(0)));
  int64_t seen = 0;
  for (auto _ : state) {
    // Only the sort and the walk are timed; SortOn(u"") runs with timing paused, so every
    // iteration sorts from the same unsorted order.
    t.SortOn(u"PHRASE", {});
    for (t.First(); !t.Eof(); t.Next()) ++seen;
    state.PauseTiming();
    t.SortOn(u"", {});
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(seen);
}

// --- SQLite ---------------------------------------------------------------------------------

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  // On failure, prints the statement and SQLite's message, frees the message with sqlite3_free and
  // aborts the benchmark process.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error);
    sqlite3_free(error);
    std::abort();
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
  return stmt;
}

// One in-memory connection per n, kept open for the whole process and reused by all three SQLite
// benchmarks.
sqlite3* SqliteTable(int n) {
  static std::map<int, sqlite3*> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  const Rows& rows = MakeRows(n);
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  Exec(db, "CREATE TABLE PHRASE (DTYPE VARCHAR(20), DNO VARCHAR(10), PHRASE VARCHAR(40), NUM INTEGER)");
  // One transaction around the n inserts, so they commit once instead of once per statement.
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO PHRASE VALUES (?, ?, ?, ?)");
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    // SQLITE_STATIC is valid here because the cached row strings outlive the statement.
    sqlite3_bind_text(insert, 1, rows.DType[k].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, rows.DNo[k].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, rows.Phrase[k].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 4, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  cache.emplace(n, db);
  return db;
}

void SqliteFilterWalk(benchmark::State& state) {
  sqlite3* db = SqliteTable(static_cast<int>(state.range(0)));
  // Prepared once; the reset after each full pass lets the next iteration step from the first row
  // again.
  sqlite3_stmt* stmt = Prepare(db, "SELECT DTYPE, DNO, PHRASE, NUM FROM PHRASE WHERE DTYPE='J'");
  int64_t seen = 0;
  for (auto _ : state) {
    while (sqlite3_step(stmt) == SQLITE_ROW) ++seen;
    sqlite3_reset(stmt);
  }
  benchmark::DoNotOptimize(seen);
  sqlite3_finalize(stmt);
}

void SqliteLocate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sqlite3* db = SqliteTable(n);
  const Rows& rows = MakeRows(n);
  // The index is built outside the timed loop, mirroring the engine's SetIndexFieldNames(u"DNO"),
  // and is dropped at the end because the database is shared.
  Exec(db, "CREATE INDEX IDNO ON PHRASE(DNO)");
  sqlite3_stmt* stmt = Prepare(db, "SELECT DTYPE, DNO, PHRASE, NUM FROM PHRASE WHERE DNO=?");
  // Same seed and same draw as EngineLocate, so both sides look up the same 10,000 keys in the
  // same order.
  std::mt19937 rng(7);
  std::vector<const std::string*> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back(&rows.DNo[rng() % static_cast<size_t>(n)]);
  int found = 0;
  for (auto _ : state) {
    for (const std::string* key : keys) {
      sqlite3_bind_text(stmt, 1, key->c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW) ++found;
      sqlite3_reset(stmt);
    }
  }
  benchmark::DoNotOptimize(found);
  sqlite3_finalize(stmt);
  Exec(db, "DROP INDEX IDNO");
}

void SqliteSortWalk(benchmark::State& state) {
  sqlite3* db = SqliteTable(static_cast<int>(state.range(0)));
  int64_t seen = 0;
  for (auto _ : state) {
    // Building the index is timed, so SQLite pays for producing the sorted order just as the
    // engine pays for SortOn; the drop runs with timing paused.
    Exec(db, "CREATE INDEX IPHRASE ON PHRASE(PHRASE)");
    sqlite3_stmt* stmt = Prepare(db, "SELECT DTYPE, DNO, PHRASE, NUM FROM PHRASE ORDER BY PHRASE");
    while (sqlite3_step(stmt) == SQLITE_ROW) ++seen;
    sqlite3_finalize(stmt);
    state.PauseTiming();
    Exec(db, "DROP INDEX IPHRASE");
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(seen);
}

// --- registration and ratios ----------------------------------------------------------------

struct Pair {
  const char* Engine;
  const char* Reference;
  double Target;
};

// Target is the largest acceptable engine/reference time ratio; a larger one is printed with
// "(missed)".
constexpr Pair kPairs[] = {
    {"EngineFilterWalk", "SqliteFilterWalk", 0.5},
    {"EngineLocate", "SqliteLocate", 0.5},
    {"EngineSortWalk", "SqliteSortWalk", 1.0},
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Records each run's adjusted real time under its full name, for the ratio lines printed after
    // all runs.
    for (const Run& run : runs) Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

BENCHMARK(EngineFilterWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteFilterWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineLocate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteLocate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Iterations(3) fixes the repeat count for both sort benchmarks.
BENCHMARK(EngineSortWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SqliteSortWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Pair& pair : kPairs) {
    for (const char* n : {"100000", "1000000"}) {
      // Names are "<function>/<n>" with options such as "/iterations:3" behind.
      auto time = [&](const char* name) {
        const std::string prefix = std::string(name) + "/" + n;
        for (const auto& [key, value] : reporter.Times)
          if (key == prefix || key.rfind(prefix + "/", 0) == 0) return value;
        return -1.0;
      };
      const double e = time(pair.Engine), r = time(pair.Reference);
      // Skips a pair when either side did not run, for example when excluded by
      // --benchmark_filter.
      if (e < 0 || r < 0) continue;
      std::printf("%-18s n=%-8s engine %10.2f ms  reference %10.2f ms  ratio %5.2f  target <= %.1f%s\n",
                  pair.Engine, n, e, r, e / r, pair.Target, e / r <= pair.Target ? "" : "  (missed)");
    }
  }
  benchmark::Shutdown();
  return 0;
}
