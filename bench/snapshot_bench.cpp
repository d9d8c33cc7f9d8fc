// The binary snapshot: save a table into memory and load it back into another
// table, beside SQLite's own snapshot of the same rows (sqlite3_serialize into
// bytes, then sqlite3_deserialize into a fresh connection). Both sides make a
// byte image of the rows and a second, usable copy from it.
//
// Two fairer references run beside it: SQLite inserting the rows into a fresh
// database and selecting them back (it too encodes and decodes every value),
// and a plain C++ floor serializing a vector of structs.
//
// Rows: the phrase table's shape (DTYPE, DNO, PHRASE text; NUM float), n rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"
#include "rtl/Stream.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace {

std::string Phrase(int i) { return "phrase number " + std::to_string(i * 7919 % 100000); }

// The rows as plain C++ values, for the references that start from them.
struct Row {
  std::string dtype, dno, phrase;
  double num = 0;
};

std::vector<Row> MakeRows(int n) {
  std::vector<Row> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    rows[static_cast<size_t>(i)] = Row{i % 3 == 0 ? "J" : "E", std::to_string(i), Phrase(i), i * 0.25};
  return rows;
}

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

// A fresh in-memory database holding rows, written through a prepared insert
// in one transaction.
sqlite3* MakeSqlite(const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table PHRASE (DTYPE TEXT, DNO TEXT, PHRASE TEXT, NUM FLOAT)", nullptr,
               nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into PHRASE values (?, ?, ?, ?)", -1, &ins, nullptr);
  for (const Row& r : rows) {
    sqlite3_bind_text(ins, 1, r.dtype.data(), static_cast<int>(r.dtype.size()), SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, r.dno.data(), static_cast<int>(r.dno.size()), SQLITE_STATIC);
    sqlite3_bind_text(ins, 3, r.phrase.data(), static_cast<int>(r.phrase.size()), SQLITE_STATIC);
    sqlite3_bind_double(ins, 4, r.num);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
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

// A stream that only counts what it is given, so that the save's own cost is
// measured without a memory stream's growth or a file's system calls.
class TCountingStream : public rtl::TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    benchmark::DoNotOptimize(buffer);
    FPos += count;
    return count;
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    FPos = origin == rtl::soBeginning ? offset : FPos + offset;
    return FPos;
  }
  int64_t Size() override { return FPos; }

 private:
  int64_t FPos = 0;
};

// The window's table: DTYPE, DNO, PHRASE strings (some with bytes above 0x7F in
// the 8-bit page) and a 96-byte picture in a graphic field, saved alone into a
// memory stream with the window's format settings (the snapshot step of route 3).
std::unique_ptr<vyn::TvynMemTable> MakePhraseTable(int n) {
  auto t = std::make_unique<vyn::TvynMemTable>(nullptr);
  t->FieldDefs().Add(u"DTYPE", db::ftString, 20);
  t->FieldDefs().Add(u"DNO", db::ftString, 10);
  t->FieldDefs().Add(u"PHRASE", db::ftString, 30);
  t->FieldDefs().Add(u"PICT1", db::ftGraphic);
  t->Open();
  const char16_t* phrases[] = {u"\u5929\u4e0b phrase", u"A phrase of some length",
                               u"caf\u00e9 cr\u00e8me", u"\u6df7\u5408 mixed"};
  std::mt19937 random(7);
  std::string pict(96, '\0');
  for (int i = 0; i < n; ++i) {
    for (char& c : pict) c = static_cast<char>(random() & 0xFF);
    t->Append();
    t->Fields().Fields(0)->SetAsString(i % 3 == 0 ? u"J" : u"K");
    t->Fields().Fields(1)->SetAsString(u"d" + rtl::FromUtf8(std::to_string(i)));
    t->Fields().Fields(2)->SetAsString(rtl::String(phrases[i % 4]) + u" " +
                                       rtl::FromUtf8(std::to_string(i)));
    t->Fields().Fields(3)->SetAsAnsiString(pict);
    t->Post();
  }
  return t;
}

void BM_SnapshotSavePhrases(benchmark::State& state) {
  rtl::SetAnsiCodePage("windows-1252");
  const int n = static_cast<int>(state.range(0));
  auto source = MakePhraseTable(n);
  vyn::TvynBinaryStreamFormat format;
  int64_t bytes = 0;
  for (auto _ : state) {
    TCountingStream stream;
    source->SaveToStreamViaFormat(stream, &format);
    bytes = stream.Size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The floor for that save: the same values (texts as stored bytes, the picture)
// copied with a length prefix through a 16 KB buffer into the same counting stream.
void BM_PhraseBytesFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto source = MakePhraseTable(n);
  std::vector<std::string> values;
  for (source->First(); !source->Eof(); source->Next())
    for (int f = 0; f < 4; ++f) values.push_back(source->Fields().Fields(f)->AsAnsiString());
  int64_t bytes = 0;
  for (auto _ : state) {
    TCountingStream stream;
    std::vector<uint8_t> buf;
    for (const std::string& v : values) {
      const uint32_t k = static_cast<uint32_t>(v.size());
      const auto* p = reinterpret_cast<const uint8_t*>(&k);
      buf.insert(buf.end(), p, p + 4);
      buf.insert(buf.end(), v.begin(), v.end());
      if (buf.size() >= 16384) {
        stream.WriteBuffer(buf.data(), static_cast<int64_t>(buf.size()));
        buf.clear();
      }
    }
    stream.WriteBuffer(buf.data(), static_cast<int64_t>(buf.size()));
    bytes = stream.Size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SqliteSerializeDeserialize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sqlite3* source = MakeSqlite(MakeRows(n));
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

// A fairer reference that, like the snapshot, encodes and decodes every value:
// SQLite writes the rows into a fresh in-memory database through a prepared
// insert (one transaction) and reads every value back through a prepared select.
void BM_SqliteInsertSelect(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Row> rows = MakeRows(n);
  for (auto _ : state) {
    sqlite3* db = MakeSqlite(rows);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "select DTYPE, DNO, PHRASE, NUM from PHRASE", -1, &sel, nullptr);
    std::vector<Row> back;
    back.reserve(rows.size());
    while (sqlite3_step(sel) == SQLITE_ROW) {
      Row r;
      for (int c = 0; c < 3; ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(sel, c));
        (c == 0 ? r.dtype : c == 1 ? r.dno : r.phrase)
            .assign(text, static_cast<size_t>(sqlite3_column_bytes(sel, c)));
      }
      r.num = sqlite3_column_double(sel, 3);
      back.push_back(std::move(r));
    }
    sqlite3_finalize(sel);
    sqlite3_close(db);
    benchmark::DoNotOptimize(back.data());
  }
}

// The floor of any row-by-row format: a std::vector of structs written into one
// byte buffer (length-prefixed texts, raw doubles) and read back into a new vector.
void BM_StructVectorFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Row> rows = MakeRows(n);
  int64_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> buf;
    buf.reserve(static_cast<size_t>(n) * 48);
    auto put = [&buf](const void* p, size_t k) {
      const auto* b = static_cast<const uint8_t*>(p);
      buf.insert(buf.end(), b, b + k);
    };
    auto putText = [&](const std::string& t) {
      const uint32_t k = static_cast<uint32_t>(t.size());
      put(&k, 4);
      put(t.data(), k);
    };
    for (const Row& r : rows) {
      putText(r.dtype);
      putText(r.dno);
      putText(r.phrase);
      put(&r.num, 8);
    }
    std::vector<Row> back;
    back.reserve(rows.size());
    size_t at = 0;
    auto getText = [&](std::string& t) {
      uint32_t k;
      std::memcpy(&k, buf.data() + at, 4);
      t.assign(reinterpret_cast<const char*>(buf.data() + at + 4), k);
      at += 4 + k;
    };
    while (at < buf.size()) {
      Row r;
      getText(r.dtype);
      getText(r.dno);
      getText(r.phrase);
      std::memcpy(&r.num, buf.data() + at, 8);
      at += 8;
      back.push_back(std::move(r));
    }
    bytes = static_cast<int64_t>(buf.size());
    benchmark::DoNotOptimize(back.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_SnapshotSaveLoad)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotSavePhrases)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhraseBytesFloor)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteSerializeDeserialize)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteInsertSelect)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructVectorFloor)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
  const struct {
    const char* name;
    const char* label;
    const char* target;
  } references[] = {
      {"BM_SqliteSerializeDeserialize/", "sqlite serialize+deserialize", "target <= 1.0"},
      {"BM_SqliteInsertSelect/", "sqlite insert+select", "no target"},
      {"BM_StructVectorFloor/", "C++ vector<struct> floor", "no target"},
  };
  for (const char* n : {"1000", "100000"}) {
    const auto e = recorder.times.find(std::string("BM_SnapshotSaveLoad/") + n);
    if (e == recorder.times.end()) continue;
    for (const auto& ref : references) {
      const auto r = recorder.times.find(std::string(ref.name) + n);
      if (r == recorder.times.end()) continue;
      std::printf("save+load %s rows: engine %.0f us, %s %.0f us, ratio %.2f, %s\n", n, e->second,
                  ref.label, r->second, e->second / r->second, ref.target);
    }
  }
  const auto save = recorder.times.find("BM_SnapshotSavePhrases/100000");
  const auto floor = recorder.times.find("BM_PhraseBytesFloor/100000");
  if (save != recorder.times.end() && floor != recorder.times.end())
    std::printf("save of the window's table, 100000 rows: engine %.0f us, byte-copy floor %.0f us, "
                "ratio %.2f\n", save->second, floor->second, save->second / floor->second);
  benchmark::Shutdown();
  return 0;
}
