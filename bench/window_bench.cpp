// The window on a 100,000-row phrase database, offscreen: each step a user
// takes (show the window, open route 1, tick and untick its box, open route 2,
// tick and untick its box, open route 3, tick and untick its box) timed until
// the window has painted again, beside reading the same rows with the SQLite C
// API in the same run, with the process's resident memory after each step.
// Route 3's steps are also set beside route 1's on the same file (its button
// loads the memory table from route 1's table object, writes the snapshot and
// fills the list; its box filters in memory), and its button is timed again in
// parts: the load, the snapshot, the list.
//
// A plain timed program rather than a Google Benchmark one: the steps change
// the window's state, so each runs once in its order; the reference reads run
// three times each and the median counts.
//
// Route 3's steps and route 1's then run again, alternating, for ROUNDS rounds,
// and the ratios of each round are summed up by their median and spread.
//
// Usage: window_bench [ROWS [ROUNDS]]   (100000 rows and 9 rounds by default)
#include <malloc.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/MemTableRoute.h"
#include "app/PhraseDatabaseWriter.h"
#include "app/ListBinding.h"
#include "app/TextChanges.h"
#include "app/Unit1.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/FDTable.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "rtl/Files.h"
#include "rtl/Paths.h"
#include "rtl/Stream.h"
#include "rtl/Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Resident set size in MB. With trim, the allocator first returns the free
// memory it keeps (what the process holds rather than what it once touched).
double RssMB(bool trim = false) {
  if (trim) malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// ROWS phrases: a third of type J, the rest K, j or " J"; runs of one to four
// rows sharing a phrase; one of 24 small PNG pictures on two rows of five
// (about 100 bytes a row: 10 MB, as the database users met).
std::vector<app::TPhraseRow> GeneratedRows(int count) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 24; ++i)
    pictures.push_back(
        app::SamplePicture(0x203040u * static_cast<unsigned>(i + 1) & 0xffffffu, 16, "PNG"));
  static const char16_t* const kTypes[] = {u"J", u"K", u"J", u"j", u"J", u" J"};
  static const char16_t* const kWords[] = {u"一帆風順", u"萬事如意", u"Good luck", u"心想事成",
                                           u"Happy new year", u"恭喜發財", u"平安喜樂"};
  std::vector<app::TPhraseRow> rows;
  rows.reserve(static_cast<size_t>(count));
  int run = 0, phrase = 0;
  for (int i = 0; i < count; ++i) {
    if (run == 0) {
      ++phrase;
      run = 1 + phrase % 4;
    }
    --run;
    app::TPhraseRow row;
    row.DTYPE = rtl::String(kTypes[(i * 7 + i / 3) % 6]);
    row.DNO = u"D" + rtl::FromUtf8(std::to_string(100000 + i));
    row.PHRASE = rtl::String(kWords[phrase % 7]) + u" " + rtl::FromUtf8(std::to_string(phrase));
    row.NUM = i * 0.5;
    if (i % 5 < 2) row.PICT1 = pictures[static_cast<size_t>(i % 24)];
    rows.push_back(std::move(row));
  }
  return rows;
}

// Reads every row sql returns the way a list needs them: the texts as UTF-16
// and the picture's bytes. Answers the number of rows.
int PlainRead(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  int rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c : {0, 1, 2}) {
      sqlite3_column_text16(stmt, c);
      bytes += static_cast<size_t>(sqlite3_column_bytes16(stmt, c));
    }
    const void* blob = sqlite3_column_blob(stmt, 4);
    int size = sqlite3_column_bytes(stmt, 4);
    if (blob != nullptr && size > 0) bytes += static_cast<const unsigned char*>(blob)[size - 1];
    ++rows;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (bytes == 0 && rows > 0) std::fprintf(stderr, "nothing read\n");
  return rows;
}

// What the process spent between two points: wall time, CPU time in user
// space and in the kernel, and minor page faults (first touches of pages).
struct TUsage {
  Clock::time_point wall;
  double cpu = 0, user = 0, sys = 0;
  long faults = 0;
  static TUsage Now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    TUsage u;
    u.wall = Clock::now();
    u.cpu = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    u.user = static_cast<double>(r.ru_utime.tv_sec) + static_cast<double>(r.ru_utime.tv_usec) / 1e6;
    u.sys = static_cast<double>(r.ru_stime.tv_sec) + static_cast<double>(r.ru_stime.tv_usec) / 1e6;
    u.faults = r.ru_minflt;
    return u;
  }
  // "wall s, CPU s (user s + sys s, faults)" since from. The CPU time is
  // exact; its split into user and kernel time is the kernel's sampling.
  std::string Since(const TUsage& from) const {
    char text[160];
    std::snprintf(text, sizeof text, "%.4f s, CPU %.4f s (%.3f user + %.3f sys, %ld faults)",
                  std::chrono::duration<double>(wall - from.wall).count(), cpu - from.cpu,
                  user - from.user, sys - from.sys, faults - from.faults);
    return text;
  }
};

// Each part runs inside a function of its own name, so that a profiler can
// tell the parts apart (callgrind --toggle-collect='*Route3Save*' and so on).
#define VYN_PART(name) \
  [[gnu::noinline]] void name(const std::function<void()>& work) { work(); }
VYN_PART(Route1Open)
VYN_PART(Route1List)
VYN_PART(Route3Load)
VYN_PART(Route3Save)
VYN_PART(Route3List)
VYN_PART(SaveRewritten)
VYN_PART(SaveNewFile)
VYN_PART(SaveNoFile)
#undef VYN_PART

// Runs one part and tells what it took.
std::string Part(void (*step)(const std::function<void()>&), const std::function<void()>& work) {
  const TUsage from = TUsage::Now();
  step(work);
  return TUsage::Now().Since(from);
}

double MedianSeconds(const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(Seconds(start));
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

int RowsShown(QWidget* list) {
  auto* view = qobject_cast<QAbstractItemView*>(list);
  return view != nullptr && view->model() != nullptr ? view->model()->rowCount() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  rtl::TTempDirectory root(u"window_bench");
  rtl::TDriveRootOverride rootOverride(root.Path());
  rtl::ForceDirectories(rtl::RootedPath(u"\\test"));
  const std::string file = rtl::ToUtf8(rtl::RootedPath(u"\\test\\PHRASE.SDB"));
  app::WritePhraseDatabase(rtl::RootedPath(u"\\test\\PHRASE.SDB"), GeneratedRows(count));
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const double fileMB = static_cast<double>(in.tellg()) / 1048576.0;
  std::printf("database: %d rows, %.1f MB\n", count, fileMB);

  const char* all = "select * from PHRASE";
  const char* onlyJ = "select * from PHRASE where DTYPE='J'";
  const int allRows = PlainRead(file, all);
  const int jRows = PlainRead(file, onlyJ);

  const double rss0 = RssMB();
  auto start = Clock::now();
  app::TForm1 form;
  form.Show();
  if (!QTest::qWaitForWindowExposed(form.Window())) std::fprintf(stderr, "window not exposed\n");
  form.Window()->repaint();
  const double shown = Seconds(start);
  const double rssShown = RssMB();

  struct Step {
    const char* name;
    QWidget* control;  // clicked
    QWidget* list;
    const char* sql;   // the rows the list then shows
    int rows;
  };
  const Step steps[] = {
      {"route 1 button (every row)", form.Button1, form.ListView1, all, allRows},
      {"tick the route 1 box (J)", form.CheckBox1, form.ListView1, onlyJ, jRows},
      {"untick the route 1 box", form.CheckBox1, form.ListView1, all, allRows},
      {"route 2 button (every row)", form.Button2, form.ListView2, all, allRows},
      {"tick the route 2 box (J)", form.CheckBox2, form.ListView2, onlyJ, jRows},
      {"untick the route 2 box", form.CheckBox2, form.ListView2, all, allRows},
      {"route 3 button (every row)", form.Button3, form.ListView3, all, allRows},
      {"tick the route 3 box (J)", form.CheckBox3, form.ListView3, onlyJ, jRows},
      {"untick the route 3 box", form.CheckBox3, form.ListView3, all, allRows},
  };
  std::vector<double> took;  // per step
  std::vector<std::string> used;  // per step: wall, CPU, page faults

  std::printf("%-30s %9s %9s %7s %7s %9s %9s %s\n", "step", "window s", "plain s", "ratio",
              "target", "RSS MB", "held MB", "rows shown");
  std::printf("%-30s %9.3f %9s %7s %7s %9.1f %9.1f (%.1f before)\n", "window shown", shown, "-",
              "-", "-", rssShown, RssMB(true), rss0);
  const double heldShown = RssMB(true);
  bool ok = true;
  // What each route adds: from just before its button to the end of its last
  // step (a step named "... button" starts a route), held and resident.
  struct RouteMemory {
    std::string name;
    double rss0, held0, rss = 0, held = 0;
  };
  std::vector<RouteMemory> routes;
  for (const Step& step : steps) {
    if (std::strstr(step.name, "button") != nullptr)
      routes.push_back({std::string(step.name, std::strcspn(step.name, "(")), RssMB(), RssMB(true)});
    const double plain = MedianSeconds([&] { PlainRead(file, step.sql); });
    const TUsage from = TUsage::Now();
    auto begin = Clock::now();
    QTest::mouseClick(step.control, Qt::LeftButton);
    QCoreApplication::processEvents();
    form.Window()->repaint();  // until the window has painted the new rows
    took.push_back(Seconds(begin));
    used.push_back(TUsage::Now().Since(from));
    const double ratio = took.back() / plain;
    ok = ok && ratio <= 5.0;
    const double rss = RssMB();
    const double held = RssMB(true);
    std::printf("%-30s %9.3f %9.3f %7.1f %7s %9.1f %9.1f %d (records %d)\n", step.name,
                took.back(), plain, ratio, "<= 5", rss, held, RowsShown(step.list), step.rows);
    if (!routes.empty()) {
      routes.back().rss = rss;
      routes.back().held = held;
    }
  }
  for (const RouteMemory& r : routes)
    std::printf("memory of %s(to its last step): %.1f MB RSS, %.1f MB held; target <= 2 x %.1f MB "
                "file = %.1f MB plus the pictures shown\n",
                r.name.c_str(), r.rss - r.rss0, r.held - r.held0, fileMB, 2 * fileMB);
  std::printf("memory: %.1f MB RSS (%.1f MB held) more than the shown window with every list "
              "full; target <= 2 x %.1f MB file = %.1f MB plus the pictures shown\n",
              RssMB() - rssShown, RssMB(true) - heldShown, fileMB, 2 * fileMB);
  std::printf("%s\n", ok ? "every step within 5x the plain read" : "some step above 5x");

  // Route 3 beside route 1 (steps 0-2 against 6-8).
  std::printf("\n%-30s %9s %9s %7s %7s\n", "route 3 beside route 1", "route 3 s", "route 1 s",
              "ratio", "target");
  const char* pairs[] = {"button (every row)", "tick the box (J)", "untick the box"};
  for (int i = 0; i < 3; ++i)
    std::printf("%-30s %9.3f %9.3f %7.2f %7s\n", pairs[i], took[6 + i], took[i],
                took[6 + i] / took[i], "<= 1");
  // The same steps' CPU time and first touches of pages (each step starts on a
  // trimmed heap: the program trims after every step to measure what is held).
  for (int i = 0; i < 3; ++i)
    std::printf("%-30s route 3 %s\n%-30s route 1 %s\n", pairs[i], used[6 + static_cast<size_t>(i)].c_str(),
                "", used[static_cast<size_t>(i)].c_str());

  // The same three steps again, route 1 and route 3 alternating, for some
  // rounds (the heap trimmed before each step as above): one slow step on a
  // shared machine cannot decide the ratio. Each round's ratio compares the
  // two routes' steps taken in the same minute; the median and the spread
  // (lowest .. highest) of those ratios are printed, for wall and CPU time.
  {
    const Step* route1 = &steps[0];
    const Step* route3 = &steps[6];
    std::vector<double> wallRatio[3], cpuRatio[3], wall1[3], wall3[3];
    for (int r = 0; r < rounds; ++r) {
      // Route 1's three steps, then route 3's, as in the sequence above: route
      // 3's button closes route 1's table object, so route 1's button opens it.
      double wall[2][3], cpu[2][3];
      for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 3; ++i) {
          const Step& step = (k == 0 ? route1 : route3)[i];
          RssMB(true);
          const TUsage from = TUsage::Now();
          QTest::mouseClick(step.control, Qt::LeftButton);
          QCoreApplication::processEvents();
          form.Window()->repaint();
          const TUsage to = TUsage::Now();
          wall[k][i] = std::chrono::duration<double>(to.wall - from.wall).count();
          cpu[k][i] = to.cpu - from.cpu;
        }
      }
      for (int i = 0; i < 3; ++i) {
        wall1[i].push_back(wall[0][i]);
        wall3[i].push_back(wall[1][i]);
        wallRatio[i].push_back(wall[1][i] / wall[0][i]);
        cpuRatio[i].push_back(cpu[1][i] / cpu[0][i]);
      }
    }
    auto spread = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      char text[96];
      std::snprintf(text, sizeof text, "%.2f (%.2f .. %.2f)", v[v.size() / 2], v.front(), v.back());
      return std::string(text);
    };
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf("\nroute 3 beside route 1, %d alternating rounds: route 3 / route 1, median "
                "(lowest .. highest); target <= 1\n", rounds);
    for (int i = 0; i < 3; ++i)
      std::printf("%-30s wall %s, CPU %s; medians %.3f / %.3f s wall\n", pairs[i],
                  spread(wallRatio[i]).c_str(), spread(cpuRatio[i]).c_str(), median(wall3[i]),
                  median(wall1[i]));
  }

  // Route 1's button in parts: the table object opened with its list held
  // back (it fetches every row), then the list filled.
  std::printf("\nin parts (wall, CPU (user + kernel, minor page faults)):\n");
  // Each button's parts run as its handler runs them: inside one list update
  // scope, so that the lists are filled once, when it ends (the list part).
  form.FDTable1->SetActive(false);
  QCoreApplication::processEvents();
  auto lists = std::make_optional<app::TListUpdateScope>();
  std::printf("route 1 open (fetch)  %s\n",
              Part(Route1Open, [&] { form.FDTable1->SetActive(true); }).c_str());
  std::printf("route 1 list          %s\n", Part(Route1List, [&] {
                lists.reset();
                QCoreApplication::processEvents();
                form.Window()->repaint();
              }).c_str());

  // Route 3's button in parts, the lists held back while the table loads and
  // saves, then filled when the handler's scope ends.
  vyn::TvynMemTable* table = form.vynMemTable1;
  const rtl::String snapshot = rtl::RootedPath(app::SPhraseSnapshot);
  lists.emplace();
  form.FDTable1->SetActive(false);
  table->Close();
  auto part = Clock::now();
  std::printf("route 3 load          %s\n", Part(Route3Load, [&] {
                table->LoadFromDataSet(form.FDTable1, app::PhraseLoadOptions, u"");
              }).c_str());
  const double load = Seconds(part);
  part = Clock::now();
  std::printf("route 3 snapshot      %s\n", Part(Route3Save, [&] {
                table->SaveToFileViaFormat(snapshot, form.vynBinaryStreamFormat1);
              }).c_str());
  const double save = Seconds(part);
  // The snapshot again (the list still held back), five times each way: into
  // the same file (rewritten), into a new file, and into a stream that keeps
  // nothing (the save without a file); the run of median wall time each.
  class TNullStream : public rtl::TStream {
   public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override { return FPos += count, count; }
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
      return FPos = origin == rtl::soBeginning ? offset : FPos + offset;
    }
    int64_t Size() override { return FPos; }

   private:
    int64_t FPos = 0;
  };
  auto medianRun = [](void (*step)(const std::function<void()>&),
                      const std::function<void()>& work,
                      const std::function<void()>& prepare = [] {}) {
    std::vector<std::pair<TUsage, TUsage>> runs;
    for (int i = 0; i < 5; ++i) {
      prepare();
      const TUsage from = TUsage::Now();
      step(work);
      runs.emplace_back(from, TUsage::Now());
    }
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
      return a.second.wall - a.first.wall < b.second.wall - b.first.wall;
    });
    return runs[2].second.Since(runs[2].first);
  };
  std::printf("snapshot rewritten    %s\n", medianRun(SaveRewritten, [&] {
                table->SaveToFileViaFormat(snapshot, form.vynBinaryStreamFormat1);
              }).c_str());
  const rtl::String fresh = rtl::RootedPath(u"\\test\\fresh.bin");
  std::printf("snapshot, new file    %s\n", medianRun(SaveNewFile, [&] {
                table->SaveToFileViaFormat(fresh, form.vynBinaryStreamFormat1);
              }, [&] { rtl::DeleteFile(fresh); }).c_str());
  rtl::DeleteFile(fresh);
  std::printf("snapshot, no file     %s\n", medianRun(SaveNoFile, [&] {
                TNullStream discard;
                table->SaveToStreamViaFormat(discard, form.vynBinaryStreamFormat1);
              }).c_str());
  part = Clock::now();
  std::printf("route 3 list          %s\n", Part(Route3List, [&] {
                table->First();
                lists.reset();
                QCoreApplication::processEvents();
                form.Window()->repaint();
              }).c_str());
  const double list = Seconds(part);
  // The list alone, nine more times (the table as loaded, unfiltered): the
  // row index over every record and the drawn rows; wall and this thread's
  // CPU time (steadier on a shared machine).
  std::vector<double> rebuilds, rebuildsCpu;
  auto threadCpu = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  };
  for (int i = 0; i < 9; ++i) {
    part = Clock::now();
    const double cpu = threadCpu();
    form.LinkListControlToField1->Rebuild();
    QCoreApplication::processEvents();
    form.Window()->repaint();
    rebuildsCpu.push_back(threadCpu() - cpu);
    rebuilds.push_back(Seconds(part));
  }
  std::sort(rebuilds.begin(), rebuilds.end());
  std::sort(rebuildsCpu.begin(), rebuildsCpu.end());
  std::printf("route 3 list rebuilt alone: median of 9 %.4f s wall, %.4f s CPU\n", rebuilds[4],
              rebuildsCpu[4]);
  // The header pass alone over the loaded table, both ways: every text decoded
  // and compared, and the stored bytes compared where they decide
  // (TTextChanges). Thread CPU time, median of 9; the header counts must agree.
  const db::TField* phrase = table->FieldByName(u"PHRASE");
  auto headerWalk = [&](bool bytes, int& headers) {
    headers = 0;
    const double cpu = threadCpu();
    table->DisableControls();
    app::TTextChanges changes(phrase);
    rtl::String previous;
    for (table->First(); !table->Eof(); table->Next()) {
      if (bytes) {
        headers += changes.Next() ? 1 : 0;
      } else {
        rtl::String text = app::TTextChanges::TextOf(phrase);
        if (text != previous) {
          ++headers;
          previous = std::move(text);
        }
      }
    }
    table->EnableControls();
    return threadCpu() - cpu;
  };
  std::vector<double> decoded, compared;
  int decodedHeaders = 0, comparedHeaders = 0;
  for (int i = 0; i < 9; ++i) {
    decoded.push_back(headerWalk(false, decodedHeaders));
    compared.push_back(headerWalk(true, comparedHeaders));
  }
  std::sort(decoded.begin(), decoded.end());
  std::sort(compared.begin(), compared.end());
  std::printf("route 3 header pass (cursor walk): texts decoded %.4f s CPU, bytes compared %.4f s "
              "CPU; %d / %d headers\n",
              decoded[4], compared[4], decodedHeaders, comparedHeaders);
  std::ifstream bin(rtl::ToUtf8(snapshot), std::ios::binary | std::ios::ate);
  std::printf("route 3 in parts: load %.3f s, snapshot %.3f s (%.1f MB), list %.3f s; "
              "%d records shown\n",
              load, save, static_cast<double>(bin.tellg()) / 1048576.0, list,
              RowsShown(form.ListView3));
  return 0;
}
