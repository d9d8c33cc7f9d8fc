// The memory table's indexes at scale, beside SQLite ":memory:" (prepared
// statements, one transaction, the same indexes) and a plain C++ floor
// (std::vector of structs, std::multiset of record pointers for the indexes).
//
// Records are phrase-shaped: DTYPE one of 10 words, DNO a unique number as text
// in random order, PHRASE 5-30 characters of mixed Latin and Chinese text, NUM,
// PICT1 a few hundred bytes. Operations: append with 0, 1 (DNO unique) and 2
// (plus DTYPE) indexes; build an index on PHRASE; delete every record from the
// front (2 indexes); edit every record's key and delete every record with one
// index, either DNO (unique) or DTYPE (10 distinct values); 10,000 key searches
// on DNO (row order current); walk all records; heap bytes per record without
// the blob (mtpfFast, mtpfSmall).
//
// Sizes: --n=10000,100000 by default; pass --n=10000,100000,1000000 for 1M.
// Times are the measuring thread's CPU time (the machine is shared). After the
// Google Benchmark table, one line per engine/reference pair: the
// ratio engine/SQLite and its target, and the ratio to the floor. When more
// than one size ran: one growth line per operation (time per record, or per
// search, at the largest size over the smallest, for engine, SQLite and floor,
// target <= 2x), and this machine's dependent-access latency (MemoryLatency.h)
// with what each operation's added time per record amounts to in such accesses.
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "MemoryLatency.h"
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "memtable/vynMemTable.h"
#include "rtl/Utf.h"

namespace {

using namespace vyn;

struct Rec {
  std::string dtype;
  std::string dno;
  // The same texts as the engine takes them (UTF-16), made once like phrase:
  // the conversion is the harness's work, not the append's.
  rtl::String dtype16;
  rtl::String dno16;
  rtl::String phrase;
  std::string phraseUtf8;
  int num;
  std::vector<uint8_t> pict;
};

std::vector<Rec> MakeRecords(int n) {
  static const char* kTypes[] = {"NOUN", "VERB", "ADJ",  "ADV",  "PRON",
                                 "PREP", "CONJ", "INTJ", "NUM",  "ART"};
  static const char16_t kChinese[] = u"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年";
  std::mt19937 rng(42);
  std::vector<int> numbers(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) numbers[static_cast<size_t>(i)] = i;
  std::shuffle(numbers.begin(), numbers.end(), rng);
  std::vector<Rec> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Rec& r = out[static_cast<size_t>(i)];
    r.dtype = kTypes[rng() % 10];
    r.dno = std::to_string(numbers[static_cast<size_t>(i)]);
    r.dtype16 = rtl::FromUtf8(r.dtype);
    r.dno16 = rtl::FromUtf8(r.dno);
    const int len = 5 + static_cast<int>(rng() % 26);
    for (int k = 0; k < len; ++k) {
      if (rng() % 3 == 0)
        r.phrase.push_back(kChinese[rng() % (sizeof kChinese / sizeof kChinese[0] - 1)]);
      else
        r.phrase.push_back(static_cast<char16_t>(rng() % 2 ? u'a' + rng() % 26 : u'A' + rng() % 26));
    }
    r.phraseUtf8 = rtl::ToUtf8(r.phrase);
    r.num = static_cast<int>(rng() % 100000);
    r.pict.resize(200 + rng() % 300);
    for (uint8_t& b : r.pict) b = static_cast<uint8_t>(rng());
  }
  return out;
}

const std::vector<Rec>& Records(int n) {
  static std::map<int, std::vector<Rec>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, MakeRecords(n)).first;
  return it->second;
}

// --- engine -----------------------------------------------------------------------------------

struct Engine {
  std::unique_ptr<TvynMemTable> t;
  db::TField *dtype, *dno, *phrase, *num, *pict;

  // typeOnly: the one index is on DTYPE instead of DNO.
  explicit Engine(int indexes, bool blob = true, TvynPerformance perf = mtpfFast,
                  bool typeOnly = false) {
    t = std::make_unique<TvynMemTable>(nullptr);
    t->SetName(u"BENCH");
    t->FieldDefs().Add(u"DTYPE", db::ftString, 10);
    t->FieldDefs().Add(u"DNO", db::ftString, 10);
    t->FieldDefs().Add(u"PHRASE", db::ftWideString, 30);
    t->FieldDefs().Add(u"NUM", db::ftInteger);
    if (blob) t->FieldDefs().Add(u"PICT1", db::ftBlob);
    t->SetPerformance(perf);
    t->Open();
    if (indexes >= 1 && !typeOnly) t->AddIndex(u"UQ", u"DNO", {db::ixUnique});
    if (indexes >= 2 || typeOnly) t->AddIndex(u"TY", u"DTYPE", {});
    dtype = t->FieldByName(u"DTYPE");
    dno = t->FieldByName(u"DNO");
    phrase = t->FieldByName(u"PHRASE");
    num = t->FieldByName(u"NUM");
    pict = blob ? t->FieldByName(u"PICT1") : nullptr;
  }
  void Append(const Rec& r) {
    t->Append();
    dtype->SetAsString(r.dtype16);
    dno->SetAsString(r.dno16);
    phrase->SetAsString(r.phrase);
    num->SetAsInteger(r.num);
    if (pict != nullptr) pict->SetAsBytes(r.pict);
    t->Post();
  }
  void Fill(const std::vector<Rec>& recs) {
    for (const Rec& r : recs) Append(r);
  }
};

// --- SQLite -----------------------------------------------------------------------------------

struct Lite {
  sqlite3* db = nullptr;
  explicit Lite(int indexes, bool blob = true, bool typeOnly = false) {
    sqlite3_open(":memory:", &db);
    Exec(blob ? "CREATE TABLE t(dtype TEXT, dno TEXT, phrase TEXT, num INTEGER, pict1 BLOB)"
              : "CREATE TABLE t(dtype TEXT, dno TEXT, phrase TEXT, num INTEGER)");
    if (indexes >= 1 && !typeOnly) Exec("CREATE UNIQUE INDEX uq ON t(dno)");
    if (indexes >= 2 || typeOnly) Exec("CREATE INDEX ty ON t(dtype)");
  }
  ~Lite() { sqlite3_close(db); }
  void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
  void Fill(const std::vector<Rec>& recs, bool blob = true) {
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare(blob ? "INSERT INTO t VALUES(?,?,?,?,?)" : "INSERT INTO t VALUES(?,?,?,?)");
    for (const Rec& r : recs) {
      sqlite3_bind_text(s, 1, r.dtype.data(), static_cast<int>(r.dtype.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 2, r.dno.data(), static_cast<int>(r.dno.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 3, r.phraseUtf8.data(), static_cast<int>(r.phraseUtf8.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 4, r.num);
      if (blob) sqlite3_bind_blob(s, 5, r.pict.data(), static_cast<int>(r.pict.size()), SQLITE_STATIC);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
  }
};

// --- floor ------------------------------------------------------------------------------------

struct ByDno {
  bool operator()(const Rec* a, const Rec* b) const { return std::tie(a->dno, a) < std::tie(b->dno, b); }
};
struct ByType {
  bool operator()(const Rec* a, const Rec* b) const {
    return std::tie(a->dtype, a) < std::tie(b->dtype, b);
  }
};
struct Floor {
  std::vector<Rec> rows;
  std::multiset<const Rec*, ByDno> uq;
  std::multiset<const Rec*, ByType> ty;
  int indexes;
  bool typeOnly;
  explicit Floor(int idx, size_t n, bool typeOnly = false) : indexes(idx), typeOnly(typeOnly) {
    rows.reserve(n);
  }
  bool HasUq() const { return indexes >= 1 && !typeOnly; }
  bool HasTy() const { return indexes >= 2 || typeOnly; }
  void Fill(const std::vector<Rec>& recs) {
    for (const Rec& r : recs) {
      rows.push_back(r);
      if (HasUq()) uq.insert(&rows.back());
      if (HasTy()) ty.insert(&rows.back());
    }
  }
};

// The new key of record i for the edit benchmarks: DNO stays unique, DTYPE moves
// to the next of the 10 words.
std::string EditedKey(const Rec& r, bool type) {
  static const char* kNext[] = {"NOUN", "VERB", "ADJ", "ADV", "PRON",
                                "PREP", "CONJ", "INTJ", "NUM", "ART"};
  if (!type) return "e" + r.dno;
  for (int k = 0; k < 10; ++k)
    if (r.dtype == kNext[k]) return kNext[(k + 1) % 10];
  return r.dtype;
}

// --- timing and the summary -------------------------------------------------------------------

struct Key {
  std::string op;
  int n;
  bool operator<(const Key& o) const { return std::tie(op, n) < std::tie(o.op, o.n); }
};
struct Times {
  double engine = -1, sqlite = -1, floor = -1;
};
std::map<Key, Times> gTimes;
std::map<std::string, double> gTargets;
// Operations whose work does not grow with n (a fixed number of searches): their
// growth is per operation, not per record.
std::map<std::string, int> gFixedCount;

// The CPU time of this thread (user and system): the machine is shared, and wall
// time would count the time other processes hold the cores.
double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class F>
double Seconds(F&& f) {
  const double t0 = ThreadSeconds();
  f();
  return ThreadSeconds() - t0;
}

// Under callgrind (`--collect-atstart=no`, with `--instr-atstart=no` to run the
// fill at full speed), only the timed steps are instrumented and counted;
// elsewhere these are a few instructions that do nothing.
void ProfileStart() {
#if __has_include(<valgrind/callgrind.h>)
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_TOGGLE_COLLECT;
#endif
}
void ProfileStop() {
#if __has_include(<valgrind/callgrind.h>)
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_STOP_INSTRUMENTATION;
#endif
}

// Registers one measured run: setup (untimed) returns the timed step.
void Register(const std::string& op, const char* who, int n, double target,
              std::function<std::function<void()>(int)> setup) {
  gTargets[op] = target;
  const std::string name = op + "/" + who + "/" + std::to_string(n);
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      std::function<void()> step = setup(n);
      // Every timed step starts from a heap that holds no free pages: what an
      // earlier run freed would otherwise be handed to the next one already
      // mapped, and first touches of fresh pages (page faults, a large part of
      // storing 100k records here) would fall on whichever side ran first.
      malloc_trim(0);
      ProfileStart();
      const double s = Seconds(step);
      ProfileStop();
      state.SetIterationTime(s);
      Times& t = gTimes[Key{op, n}];
      (std::string(who) == "engine" ? t.engine : std::string(who) == "sqlite" ? t.sqlite : t.floor) = s;
      step = nullptr;  // teardown outside the timed part
    }
    state.SetItemsProcessed(n);
  })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Holds objects alive from setup through the timed step.
template <class T>
std::shared_ptr<T> Keep(T* p) {
  return std::shared_ptr<T>(p);
}

// The timed step of "delete all from the front": every record, first to last.
std::function<void()> DeleteAll(std::shared_ptr<Engine> e, int n) {
  return [e, n] {
    e->t->First();
    for (int i = 0; i < n; ++i) e->t->Delete();
  };
}
std::function<void()> DeleteAll(std::shared_ptr<Lite> l, int n) {
  return [l, n] {
    l->Exec("BEGIN");
    sqlite3_stmt* s = l->Prepare("DELETE FROM t WHERE rowid = ?");
    for (int i = 1; i <= n; ++i) {
      sqlite3_bind_int(s, 1, i);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    l->Exec("COMMIT");
  };
}

void RegisterAll(const std::vector<int>& sizes) {
  for (int n : sizes) {
    for (int idx : {0, 1, 2}) {
      const std::string op = "append, " + std::to_string(idx) + " index" + (idx == 1 ? "" : "es");
      const double target = idx == 0 ? 0 : 1.0;
      Register(op, "engine", n, target, [idx](int n) {
        auto e = std::make_shared<Engine>(idx);
        const auto& recs = Records(n);
        return std::function<void()>([e, &recs] { e->Fill(recs); });
      });
      Register(op, "sqlite", n, target, [idx](int n) {
        auto l = std::make_shared<Lite>(idx);
        const auto& recs = Records(n);
        return std::function<void()>([l, &recs] { l->Fill(recs); });
      });
      Register(op, "floor", n, target, [idx](int n) {
        auto f = std::make_shared<Floor>(idx, static_cast<size_t>(n));
        const auto& recs = Records(n);
        return std::function<void()>([f, &recs] { f->Fill(recs); });
      });
    }

    Register("build index on PHRASE", "engine", n, 1.0, [](int n) {
      auto e = std::make_shared<Engine>(0);
      e->Fill(Records(n));
      return std::function<void()>([e] { e->t->AddIndex(u"PH", u"PHRASE", {}); });
    });
    Register("build index on PHRASE", "sqlite", n, 1.0, [](int n) {
      auto l = std::make_shared<Lite>(0);
      l->Fill(Records(n));
      return std::function<void()>([l] { l->Exec("CREATE INDEX ph ON t(phrase)"); });
    });
    Register("build index on PHRASE", "floor", n, 1.0, [](int n) {
      auto f = std::make_shared<Floor>(0, static_cast<size_t>(n));
      f->Fill(Records(n));
      return std::function<void()>([f] {
        std::vector<const Rec*> refs;
        refs.reserve(f->rows.size());
        for (const Rec& r : f->rows) refs.push_back(&r);
        std::sort(refs.begin(), refs.end(),
                  [](const Rec* a, const Rec* b) { return a->phrase < b->phrase; });
        benchmark::DoNotOptimize(refs.data());
      });
    });

    Register("delete all from the front, 2 indexes", "engine", n, 1.0, [](int n) {
      auto e = std::make_shared<Engine>(2);
      e->Fill(Records(n));
      return DeleteAll(e, n);
    });
    Register("delete all from the front, 2 indexes", "sqlite", n, 1.0, [](int n) {
      auto l = std::make_shared<Lite>(2);
      l->Fill(Records(n));
      return DeleteAll(l, n);
    });
    Register("delete all from the front, 2 indexes", "floor", n, 1.0, [](int n) {
      auto f = std::make_shared<Floor>(2, static_cast<size_t>(n));
      f->Fill(Records(n));
      return std::function<void()>([f] {
        for (const Rec& r : f->rows) {
          f->uq.erase(&r);
          f->ty.erase(&r);
        }
      });
    });

    // Edit every record's key, and delete every record, with one index: DNO
    // (unique keys) or DTYPE (10 distinct values: runs of n/10 equal keys).
    for (bool type : {false, true}) {
      const std::string which = type ? "1 index on DTYPE" : "1 index on DNO";
      const std::string editOp = "edit every key, " + which;
      Register(editOp, "engine", n, 1.0, [type](int n) {
        auto e = std::make_shared<Engine>(1, true, mtpfFast, type);
        const auto& recs = Records(n);
        e->Fill(recs);
        return std::function<void()>([e, &recs, type] {
          db::TField* field = type ? e->dtype : e->dno;
          e->t->First();
          for (const Rec& r : recs) {
            e->t->Edit();
            field->SetAsString(rtl::FromUtf8(EditedKey(r, type)));
            e->t->Post();
            e->t->Next();
          }
        });
      });
      Register(editOp, "sqlite", n, 1.0, [type](int n) {
        auto l = std::make_shared<Lite>(1, true, type);
        const auto& recs = Records(n);
        l->Fill(recs);
        return std::function<void()>([l, &recs, type] {
          l->Exec("BEGIN");
          sqlite3_stmt* s = l->Prepare(type ? "UPDATE t SET dtype = ? WHERE rowid = ?"
                                            : "UPDATE t SET dno = ? WHERE rowid = ?");
          int rowid = 1;
          for (const Rec& r : recs) {
            const std::string key = EditedKey(r, type);
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 2, rowid++);
            sqlite3_step(s);
            sqlite3_reset(s);
          }
          sqlite3_finalize(s);
          l->Exec("COMMIT");
        });
      });
      Register(editOp, "floor", n, 1.0, [type](int n) {
        auto f = std::make_shared<Floor>(1, static_cast<size_t>(n), type);
        f->Fill(Records(n));
        return std::function<void()>([f, type] {
          for (Rec& r : f->rows) {
            if (type) {
              f->ty.erase(&r);
              r.dtype = EditedKey(r, true);
              f->ty.insert(&r);
            } else {
              f->uq.erase(&r);
              r.dno = EditedKey(r, false);
              f->uq.insert(&r);
            }
          }
        });
      });

      const std::string deleteOp = "delete all from the front, " + which;
      Register(deleteOp, "engine", n, 1.0, [type](int n) {
        auto e = std::make_shared<Engine>(1, true, mtpfFast, type);
        e->Fill(Records(n));
        return DeleteAll(e, n);
      });
      Register(deleteOp, "sqlite", n, 1.0, [type](int n) {
        auto l = std::make_shared<Lite>(1, true, type);
        l->Fill(Records(n));
        return DeleteAll(l, n);
      });
      Register(deleteOp, "floor", n, 1.0, [type](int n) {
        auto f = std::make_shared<Floor>(1, static_cast<size_t>(n), type);
        f->Fill(Records(n));
        return std::function<void()>([f] {
          for (const Rec& r : f->rows) {
            if (f->HasUq()) f->uq.erase(&r);
            if (f->HasTy()) f->ty.erase(&r);
          }
        });
      });
    }

    constexpr int kSearches = 10000;
    gFixedCount["10,000 key searches on DNO"] = kSearches;
    Register("10,000 key searches on DNO", "engine", n, 0.5, [](int n) {
      auto e = std::make_shared<Engine>(2);
      const auto& recs = Records(n);
      e->Fill(recs);
      auto list = std::make_shared<TvynFieldList>();
      list->Build(e->t.get(), u"DNO");
      // Key records hold DNO as the store lays out a string: a null flag, then the text.
      auto keys = std::make_shared<std::vector<PvynRecord>>();
      std::mt19937 rng(5);
      for (int i = 0; i < kSearches; ++i) {
        PvynRecord k = e->t->Common()._InternalAllocRecord();
        uint8_t* p = e->t->Common().GetFieldPointer(k, e->dno);
        const std::string& dno = recs[rng() % recs.size()].dno;
        p[0] = 1;
        std::memcpy(p + 1, dno.c_str(), dno.size() + 1);
        keys->push_back(k);
      }
      std::shared_ptr<void> release(nullptr, [e, keys](void*) {
        for (PvynRecord k : *keys) e->t->Common()._InternalFreeRecord(k, true, false);
      });
      return std::function<void()>([e, list, keys, release] {
        int found = 0;
        for (PvynRecord k : *keys) {
          int index = -1;
          bool ok = false;
          e->t->Indexes().Search(*list, k, mtstFirst, false, false, false, index, ok);
          found += ok;
        }
        if (found != kSearches) std::fprintf(stderr, "engine search found %d\n", found);
      });
    });
    Register("10,000 key searches on DNO", "sqlite", n, 0.5, [](int n) {
      auto l = std::make_shared<Lite>(2);
      const auto& recs = Records(n);
      l->Fill(recs);
      return std::function<void()>([l, &recs] {
        sqlite3_stmt* s = l->Prepare("SELECT rowid FROM t WHERE dno = ?");
        std::mt19937 rng(5);
        int found = 0;
        for (int i = 0; i < kSearches; ++i) {
          const std::string& dno = recs[rng() % recs.size()].dno;
          sqlite3_bind_text(s, 1, dno.data(), static_cast<int>(dno.size()), SQLITE_STATIC);
          found += sqlite3_step(s) == SQLITE_ROW;
          sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        if (found != kSearches) std::fprintf(stderr, "sqlite search found %d\n", found);
      });
    });
    Register("10,000 key searches on DNO", "floor", n, 0.5, [](int n) {
      auto f = std::make_shared<Floor>(1, static_cast<size_t>(n));
      const auto& recs = Records(n);
      f->Fill(recs);
      return std::function<void()>([f, &recs] {
        std::mt19937 rng(5);
        int found = 0;
        Rec probe;
        for (int i = 0; i < kSearches; ++i) {
          probe.dno = recs[rng() % recs.size()].dno;
          auto it = f->uq.lower_bound(&probe);
          // Equal DNO and a lower address would sort first; step back is not needed for
          // unique keys, but the probe's own address may fall on either side.
          if (it != f->uq.end() && (*it)->dno == probe.dno) ++found;
          else if (it != f->uq.begin() && (*std::prev(it))->dno == probe.dno) ++found;
        }
        benchmark::DoNotOptimize(found);
      });
    });

    Register("walk all records", "engine", n, 0, [](int n) {
      auto e = std::make_shared<Engine>(0);
      e->Fill(Records(n));
      return std::function<void()>([e] {
        int64_t sum = 0;
        e->t->First();
        while (!e->t->Eof()) {
          sum += e->num->AsInteger();
          e->t->Next();
        }
        benchmark::DoNotOptimize(sum);
      });
    });
    Register("walk all records", "sqlite", n, 0, [](int n) {
      auto l = std::make_shared<Lite>(0);
      l->Fill(Records(n));
      return std::function<void()>([l] {
        sqlite3_stmt* s = l->Prepare("SELECT num FROM t");
        int64_t sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
      });
    });
    Register("walk all records", "floor", n, 0, [](int n) {
      auto f = std::make_shared<Floor>(0, static_cast<size_t>(n));
      f->Fill(Records(n));
      return std::function<void()>([f] {
        int64_t sum = 0;
        for (const Rec& r : f->rows) sum += r.num;
        benchmark::DoNotOptimize(sum);
      });
    });
  }
}

// Heap bytes per record, no blob and no index: the growth of the allocator's
// in-use bytes while n records go in. Both the heap's chunks and the blocks
// the allocator maps on its own (large arrays: the record list, SQLite's page
// cache) count; slabs and arenas come from the heap and count in full, their
// free cells included.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

template <class F>
double BytesPerRecord(int n, F&& fill) {
  const size_t before = HeapInUse();
  auto holder = fill();
  const size_t after = HeapInUse();
  return static_cast<double>(after - before) / n;
}

void PrintMemory(const std::vector<int>& sizes) {
  std::printf("\n# heap bytes per record (no blob, no index)\n");
  for (int n : sizes) {
    if (n > 100000) continue;
    const auto& recs = Records(n);
    const double fast = BytesPerRecord(n, [&] {
      auto e = std::make_shared<Engine>(0, false, mtpfFast);
      e->Fill(recs);
      return e;
    });
    const double small = BytesPerRecord(n, [&] {
      auto e = std::make_shared<Engine>(0, false, mtpfSmall);
      e->Fill(recs);
      return e;
    });
    const double lite = BytesPerRecord(n, [&] {
      auto l = std::make_shared<Lite>(0, false);
      l->Fill(recs, false);
      return l;
    });
    std::printf("bytes/record n=%-8d mtpfFast %7.1f  mtpfSmall %7.1f  sqlite %7.1f  "
                "small/sqlite %.2f (target <= 1.50, and small < fast)\n",
                n, fast, small, lite, small / lite);
  }
}

void PrintSummary() {
  std::printf("\n# engine / SQLite (target), engine / floor; seconds\n");
  for (const auto& [key, t] : gTimes) {
    const double target = gTargets[key.op];
    char targetText[32] = "-";
    if (target > 0) std::snprintf(targetText, sizeof targetText, "<= %.2f", target);
    std::printf("%-40s n=%-8d engine %9.4f  sqlite %9.4f  ratio %7.2f (target %s)%s  floor %9.4f  x%.1f\n",
                key.op.c_str(), key.n, t.engine, t.sqlite, t.engine / t.sqlite, targetText,
                target > 0 && t.engine / t.sqlite > target ? " MISSED" : "", t.floor,
                t.engine / t.floor);
  }
}

// Growth of time per record (per search for a fixed count) from the smallest size
// to the largest, and the added time per record in dependent memory accesses.
void PrintGrowth() {
  std::map<std::string, std::pair<Key, Key>> span;  // op -> (smallest, largest)
  for (const auto& [key, t] : gTimes) {
    auto [it, fresh] = span.try_emplace(key.op, key, key);
    if (!fresh) {
      if (key.n < it->second.first.n) it->second.first = key;
      if (key.n > it->second.second.n) it->second.second = key;
    }
  }
  bool any = false;
  for (const auto& [op, s] : span) any = any || s.first.n != s.second.n;
  if (!any) return;
  const benchlat::Latency lat = benchlat::MeasureLatency();
  std::printf("\n# dependent-access latency (pointer chase, random cycle of 64-byte lines): "
              "1 MB %.1f ns, 256 MB %.1f ns\n",
              lat.cachedNs, lat.memoryNs);
  std::printf("# growth of time per record (per search for key searches), largest n / smallest n; "
              "engine: added time per record in 256 MB accesses\n");
  for (const auto& [op, s] : span) {
    if (s.first.n == s.second.n) continue;
    const Times& a = gTimes[s.first];
    const Times& b = gTimes[s.second];
    const auto fixed = gFixedCount.find(op);
    const double perA = fixed != gFixedCount.end() ? fixed->second : s.first.n;
    const double perB = fixed != gFixedCount.end() ? fixed->second : s.second.n;
    auto growth = [&](double ta, double tb) { return ta > 0 && tb > 0 ? (tb / perB) / (ta / perA) : 0.0; };
    const double engine = growth(a.engine, b.engine);
    const double addedNs = (b.engine / perB - a.engine / perA) * 1e9;
    std::printf("%-40s n=%d..%d  engine %.3f -> %.3f us  x%.2f  sqlite x%.2f  floor x%.2f  "
                "(target <= 2x)%s  added %.0f ns = %.1f accesses\n",
                op.c_str(), s.first.n, s.second.n, a.engine / perA * 1e6, b.engine / perB * 1e6,
                engine, growth(a.sqlite, b.sqlite), growth(a.floor, b.floor),
                engine > 2.0 ? " MISSED" : "", addedNs,
                lat.memoryNs > 0 ? addedNs / lat.memoryNs : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{10000, 100000};
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--n=", 4) == 0) {
      sizes.clear();
      for (const char* p = argv[i] + 4; *p != 0;) {
        sizes.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  RegisterAll(sizes);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  PrintGrowth();
  PrintMemory(sizes);
  return 0;
}
