// Loading N phrase rows from an SQLite file into the phrase memory table
// (LoadFromDataSet through the table object, mtcpoWideStringUTF8, the
// window's four fields) beside SQLite copying the same rows into an in-memory
// database (ATTACH + INSERT INTO mem SELECT), in the same run.
//
// Both sides start from the file on disk (in the page cache after the first
// run) and end with the rows in memory: the engine opens the closed table
// object (which fetches every row), copies, rebuilds its indexes once and
// closes the source; SQLite opens a fresh ":memory:" database, attaches the
// file and copies with one statement.
//
//   bench/run.sh copy_bench            (N = 100,000 and 1,000,000)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "PhraseFile.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDTable.h"
#include "rtl/CodePage.h"
#include "rtl/Files.h"
#include "rtl/Paths.h"
#include "rtl/Utf.h"

namespace {

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS [PHRASE] ([DTYPE] TEXT, [DNO] TEXT, [PHRASE] TEXT, [NUM] FLOAT, "
    "[PICT1] BLOB)";

std::string FileFor(int n) { return "/tmp/vyn_copy_bench_" + std::to_string(n) + ".sdb"; }

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// Writes the phrase file of n rows once (kept between runs).
void MakeFile(int n) {
  const std::string path = FileFor(n);
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return;
  }
  benchphrase::WritePhraseFile(path, n);
}

void BM_Engine_LoadFromDataSet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MakeFile(n);
  rtl::SetAnsiCodePage("UTF-8");
  rtl::TComponent form;
  auto* connection = new phrasedb::TFDConnection(&form);
  connection->Params().Add(u"StringFormat=Unicode");
  connection->Params().Add(u"DriverID=SQLite");
  // The file by its own path: the drive root is "/".
  connection->Params().SetValues(u"Database", rtl::FromUtf8(FileFor(n)));
  auto* table = new phrasedb::TFDTable(&form);
  table->SetName(u"FDTable1");
  table->SetConnection(connection);
  table->SetTableName(u"PHRASE");
  for (const char16_t* column : {u"DTYPE", u"DNO", u"PHRASE"}) {
    auto* f = new db::TWideMemoField(&form);
    f->SetFieldName(column);
    f->SetDataSet(table);
  }
  auto* pict = new db::TBlobField(&form);
  pict->SetFieldName(u"PICT1");
  pict->SetDataSet(table);
  auto* memory = new vyn::TvynMemTable(&form);
  memory->SetName(u"vynMemTable1");
  struct Column {
    const char16_t* Name;
    int Size;
  };
  for (Column s : {Column{u"DTYPE", 20}, Column{u"DNO", 10}, Column{u"PHRASE", 30}}) {
    auto* f = new db::TStringField(&form);
    f->SetFieldName(s.Name);
    f->SetSize(s.Size);
    f->SetDataSet(memory);
  }
  auto* graphic = new db::TGraphicField(&form);
  graphic->SetFieldName(u"PICT1");
  graphic->SetDataSet(memory);
  const bool sourceOnly = state.range(1) != 0;
  for (auto _ : state) {
    if (sourceOnly) {
      // The share of the load that reads the source: opening fetches every row.
      table->Open();
      table->Close();
      continue;
    }
    memory->LoadFromDataSet(table, {vyn::mtcpoWideStringUTF8}, u"");
    if (memory->RecordCount() != n) state.SkipWithError("wrong count");
  }
  memory->Close();
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SQLite_AttachInsertSelect(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MakeFile(n);
  const std::string attach = "ATTACH '" + FileFor(n) + "' AS src";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, "INSERT INTO main.PHRASE SELECT * FROM src.PHRASE", nullptr, nullptr, nullptr), db);
    if (sqlite3_changes(db) != n) state.SkipWithError("wrong count");
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Engine_LoadFromDataSet)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_AttachInsertSelect)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"100000", "1000000"}) {
    auto e = reporter.Times.find(std::string("BM_Engine_LoadFromDataSet/") + n + "/0");
    auto r = reporter.Times.find(std::string("BM_SQLite_AttachInsertSelect/") + n);
    if (e == reporter.Times.end() || r == reporter.Times.end()) continue;
    std::printf("load %s rows: engine %.1f ms, SQLite ATTACH+INSERT SELECT %.1f ms, ratio %.2f (target <= 1.0)\n",
                n, e->second, r->second, e->second / r->second);
  }
  benchmark::Shutdown();
  return 0;
}
