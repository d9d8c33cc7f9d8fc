// The binary snapshot: save a table into memory and load it back into another
// table, beside SQLite's own snapshot of the same rows (sqlite3_serialize into
// bytes, then sqlite3_deserialize into a fresh connection). Both sides make a
// byte image of the rows and a second, usable copy from it.
//
// Rows: the phrase table's shape (DTYPE, DNO, PHRASE text; NUM float), n rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"
#include "rtl/Stream.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace {

std::string Phrase(int i) { return "phrase number " + std::to_string(i * 7919 % 100000); }

std::unique_ptr<vyn::TvynMemTable> MakeTable(int n) {
  auto t = std::make_unique<vyn::TvynMemTable>(nullptr);
  t->FieldDefs().Add(u"DTYPE", db::ftString, 20);
  t->FieldDefs().Add(u"DNO", db::ftString, 10);
  t->FieldDefs().Add(u"PHRASE", db::ftString, 30);
  t->FieldDefs().Add(u"NUM", db::ftFloat);
  t->Open();
  for (int i = 0; i < n; ++i) {
    t->Append();
    t->Fields().Fields(0)->SetAsString(i % 3 == 0 ? u"J" : u"E");
    t->Fields().Fields(1)->SetAsString(rtl::FromUtf8(std::to_string(i)));
    t->Fields().Fields(2)->SetAsString(rtl::FromUtf8(Phrase(i)));
    t->Fields().Fields(3)->SetAsFloat(i * 0.25);
    t->Post();
  }
  return t;
}

sqlite3* MakeSqlite(int n) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table PHRASE (DTYPE TEXT, DNO TEXT, PHRASE TEXT, NUM FLOAT)", nullptr,
               nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "insert into PHRASE values (?, ?, ?, ?)", -1, &st, nullptr);
  for (int i = 0; i < n; ++i) {
    const std::string no = std::to_string(i), phrase = Phrase(i);
    sqlite3_bind_text(st, 1, i % 3 == 0 ? "J" : "E", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, phrase.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, i * 0.25);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  return db;
}

void BM_SnapshotSaveLoad(benchmark::State& state) {
  rtl::SetAnsiCodePage("windows-1252");
  const int n = static_cast<int>(state.range(0));
  auto source = MakeTable(n);
  vyn::TvynBinaryStreamFormat format;
  int64_t bytes = 0;
  for (auto _ : state) {
    rtl::TMemoryStream stream;
    source->SaveToStreamViaFormat(stream, &format);
    vyn::TvynMemTable target(nullptr);
    target.LoadFromStreamViaFormat(stream, &format);
    bytes = stream.Size();
    benchmark::DoNotOptimize(target.RecordCount());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SqliteSerializeDeserialize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sqlite3* source = MakeSqlite(n);
  int64_t bytes = 0;
  for (auto _ : state) {
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(source, "main", &size, 0);
    sqlite3* copy = nullptr;
    sqlite3_open(":memory:", &copy);
    sqlite3_deserialize(copy, "main", image, size, size,
                        SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    // Touch the copy so that it is a usable database, not only bytes.
    sqlite3_exec(copy, "select count(*) from PHRASE", nullptr, nullptr, nullptr);
    sqlite3_close(copy);
    bytes = size;
  }
  sqlite3_close(source);
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_SnapshotSaveLoad)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteSerializeDeserialize)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of every run, for the ratio lines.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  for (const char* n : {"1000", "100000"}) {
    const auto e = recorder.times.find(std::string("BM_SnapshotSaveLoad/") + n);
    const auto r = recorder.times.find(std::string("BM_SqliteSerializeDeserialize/") + n);
    if (e == recorder.times.end() || r == recorder.times.end()) continue;
    std::printf("save+load %s rows: engine %.0f us, sqlite serialize+deserialize %.0f us, ratio %.2f, target <= 1.0\n",
                n, e->second, r->second, e->second / r->second);
  }
  benchmark::Shutdown();
  return 0;
}
