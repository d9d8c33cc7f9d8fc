// `vyn import` of a 100,000-row phrase file beside the sqlite3 shell reading the
// same rows, each run as its own process, in the same run of this program.
//
// A plain timed program (not Google Benchmark): the commands run in rounds,
// each round running every command once, one after the other, so that a slow
// stretch of a shared machine hits the tool and the shell alike. Each command's
// median over the rounds is kept, with its spread (fastest .. slowest); the
// ratio to the shell is also taken round by round (same minute), and its
// median and spread printed. Wall time and the child's CPU time (user +
// system, from wait4) are both reported; on a shared machine CPU time is the
// steadier one.
// References: the sqlite3 shell ("SELECT * FROM PHRASE" in its default list
// mode, output to /dev/null) when it is on PATH, and in every case the SQLite C
// API in this process stepping every row and reading every column (text as
// UTF-16, as the table object reads it; the blob as bytes).
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PhraseFile.h"

namespace {

using benchphrase::Check;

// The phrase file of n rows (PhraseFile.h), kept between runs.
std::string MakeFile(int n) {
  const std::string path = "/tmp/vyn_tool_bench_" + std::to_string(n) + ".sdb";
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string partial = path + ".part";
  std::remove(partial.c_str());
  benchphrase::WritePhraseFile(partial, n);
  std::rename(partial.c_str(), path.c_str());
  return path;
}

struct TTimes {
  double Wall = 0, Cpu = 0;  // seconds
};

using Clock = std::chrono::steady_clock;

// Runs argv as a child with standard output and error to /dev/null.
TTimes RunChild(const std::vector<std::string>& argv) {
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TTimes t;
  t.Wall = std::chrono::duration<double>(Clock::now() - start).count();
  t.Cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
          usage.ru_stime.tv_usec / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
    std::exit(1);
  }
  return t;
}

double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Every row of the file through the C API; answers a checksum so nothing is
// optimised away.
TTimes ReadWithCApi(const std::string& path, long long& checksum) {
  const auto start = Clock::now();
  const double cpu0 = ProcessCpu();
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM PHRASE", -1, &stmt, nullptr), db);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < 3; ++c) {
      sqlite3_column_text16(stmt, c);
      checksum += sqlite3_column_bytes16(stmt, c);
    }
    checksum += static_cast<long long>(sqlite3_column_double(stmt, 3));
    sqlite3_column_blob(stmt, 4);
    checksum += sqlite3_column_bytes(stmt, 4);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  TTimes t;
  t.Wall = std::chrono::duration<double>(Clock::now() - start).count();
  t.Cpu = ProcessCpu() - cpu0;
  return t;
}

// The median of some values, and their spread.
struct TSpread {
  double Median = 0, Low = 0, High = 0;
};

TSpread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

bool OnPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = 100000;
  // Rounds: enough that one slow run cannot decide a median (--rounds=N).
  int rounds = 11;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
  const std::string db = MakeFile(n);
  const std::string out = "/tmp/vyn_tool_bench_out.bin";
  const std::string tool = VYN_TOOL;
  const std::string windowFields = "DTYPE:String:20;DNO:String:10;PHRASE:String:30;PICT1:Graphic";

  struct TCommand {
    std::string Name;
    std::vector<std::string> Argv;
    std::vector<TTimes> Runs;
  };
  std::vector<TCommand> commands = {
      {"vyn import --fields (window's four fields)",
       {tool, "import", db, "PHRASE", out, "--fields", windowFields}, {}},
      {"vyn import (source structure)", {tool, "import", db, "PHRASE", out}, {}}};
  const bool shell = OnPath("sqlite3");
  if (shell)
    commands.push_back(
        {"sqlite3 shell, SELECT * to /dev/null", {"sqlite3", db, "SELECT * FROM PHRASE"}, {}});
  for (const TCommand& c : commands) RunChild(c.Argv);  // warm the page cache
  for (int r = 0; r < rounds; ++r)
    for (TCommand& c : commands) c.Runs.push_back(RunChild(c.Argv));

  std::vector<TTimes> api;
  {
    long long checksum = 0;
    ReadWithCApi(db, checksum);
    for (int i = 0; i < rounds; ++i) api.push_back(ReadWithCApi(db, checksum));
    if (checksum == 42) std::puts("");
  }
  commands.push_back({"SQLite C API, every row and column", {}, api});

  std::printf("%d rows, %d rounds (commands alternating), seconds: median (fastest .. slowest)\n",
              n, rounds);
  for (const TCommand& c : commands) {
    std::vector<double> wall, cpu;
    for (const TTimes& t : c.Runs) {
      wall.push_back(t.Wall);
      cpu.push_back(t.Cpu);
    }
    const TSpread w = SpreadOf(wall), u = SpreadOf(cpu);
    std::printf("  %-44s wall %6.3f (%.3f .. %.3f)  CPU %6.3f (%.3f .. %.3f)\n", c.Name.c_str(),
                w.Median, w.Low, w.High, u.Median, u.Low, u.High);
  }
  const TCommand& reference = shell ? commands[2] : commands.back();
  std::printf("reference: %s; ratios taken round by round\n",
              shell ? "the sqlite3 shell" : "the SQLite C API (no sqlite3 shell on PATH)");
  for (int i = 0; i < 2; ++i) {
    std::vector<double> wall, cpu;
    for (int r = 0; r < rounds; ++r) {
      wall.push_back(commands[i].Runs[r].Wall / reference.Runs[r].Wall);
      cpu.push_back(commands[i].Runs[r].Cpu / reference.Runs[r].Cpu);
    }
    const TSpread w = SpreadOf(wall), u = SpreadOf(cpu);
    std::printf("ratio %-38s wall %.2f (%.2f .. %.2f), CPU %.2f (%.2f .. %.2f) (target <= 2)\n",
                commands[i].Name.c_str(), w.Median, w.Low, w.High, u.Median, u.Low, u.High);
  }
  std::remove(out.c_str());
  return 0;
}
