// vyn: the command-line tool over the memory-table engine and the SQLite layer.
// Dispatches to a command; turns every failure into one line on standard error
// and a non-zero exit status.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/vyn/Args.h"
#include "tools/vyn/Commands.h"

int main(int argc, char** argv) {
  using namespace vyncli;
  std::vector<std::string> words(argv + (argc > 1 ? 2 : argc), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command.empty()) {
      std::fputs(kMainHelp, stderr);
      return 2;
    }
    if (command == "-h" || command == "--help" || command == "help") {
      std::fputs(kMainHelp, stdout);
      return 0;
    }
    if (command == "import") return RunImport(words);
    if (command == "info") return RunInfo(words);
    if (command == "dump") return RunDump(words);
    throw TUsageError("unknown command '" + command + "' (try 'vyn --help')");
  } catch (const TUsageError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vyn: %s\n", OneLine(e.what()).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vyn: %s\n", OneLine(e.what()).c_str());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "vyn: unexpected failure\n");
    return 1;
  }
}
