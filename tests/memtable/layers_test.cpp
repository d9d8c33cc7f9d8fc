// The include arrows inside memtable/ run one way.
//
// kLayers below is the one place where the order of memtable/'s folders is
// written down; the README describes it in words. A source may include headers
// of its own rank or of a lower one (a larger number), never of a higher one.
// Quoted includes name paths from the project root; memtable/ includes only
// its own headers, dataset/ and rtl/.
//
// The tree scan reads the sources at run time (VYN_SOURCE_DIR), so an upward
// include fails this test even before anything is rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef VYN_SOURCE_DIR
#error "VYN_SOURCE_DIR must name the project's source folder"
#endif

namespace {

struct TLayer {
  int Rank;
  // A folder below memtable/ ("table"), or a file directly in it ("vynMemTypes.h").
  std::string_view Name;
};

// Top to bottom.
constexpr TLayer kLayers[] = {
    // The chief header users include: everything below it.
    {0, "vynMemTable.h"},
    // The dataset itself, and the filter expressions compiled for one table
    // (they read its fields through it). One layer: each may include the other.
    {1, "table"},
    {1, "filter"},
    // What every copy between datasets shares.
    {2, "copy"},
    // Ordered views and the index set; they see the table through
    // TvynIndexHost and a filter expression through TvynRecordFilter.
    {3, "index"},
    // Field lists, value comparison, collation, key prefixes; they see the
    // table owning a list's fields through TvynFieldOwner.
    {4, "compare"},
    // Records, layout, value blocks, slab memory; the store sees its tables
    // through TvynStoreTable.
    {5, "store"},
    // The engine's vocabulary, below everything.
    {6, "vynMemTypes.h"},
    {6, "vynMemResEng.h"},
    {6, "vynString.h"},
    {6, "vynString.cpp"},
};

// The rank of a path below memtable/ ("index/vynIndex.h"), or -1 when no layer
// holds it.
int RankOf(std::string_view path) {
  const size_t slash = path.find('/');
  const std::string_view key = slash == std::string_view::npos ? path : path.substr(0, slash);
  for (const TLayer& layer : kLayers)
    if (layer.Name == key) return layer.Rank;
  return -1;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// What is wrong with the quoted includes of one source of memtable/, one line
// per fault. `path` is relative to memtable/.
std::vector<std::string> IncludeFaults(std::string_view path, std::string_view text) {
  std::vector<std::string> faults;
  const int rank = RankOf(path);
  if (rank < 0) {
    faults.push_back(std::string(path) + ": no layer holds it (add it to kLayers)");
    return faults;
  }
  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    std::string_view rest = std::string_view(line).substr(first);
    if (!StartsWith(rest, "#")) continue;
    rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (!StartsWith(rest, "include")) continue;
    const size_t open = rest.find('"');
    if (open == std::string_view::npos) continue;  // <system> headers
    const size_t close = rest.find('"', open + 1);
    if (close == std::string_view::npos) continue;
    const std::string_view target = rest.substr(open + 1, close - open - 1);
    const std::string where = std::string(path) + ":" + std::to_string(lineNo) + ": \"" +
                              std::string(target) + "\": ";
    if (StartsWith(target, "memtable/")) {
      const int targetRank = RankOf(target.substr(9));
      if (targetRank < 0)
        faults.push_back(where + "names a folder no layer holds");
      else if (targetRank < rank)
        faults.push_back(where + "runs up (rank " + std::to_string(rank) + " -> " +
                         std::to_string(targetRank) + ")");
    } else if (!StartsWith(target, "dataset/") && !StartsWith(target, "rtl/")) {
      faults.push_back(where + "not a path from the project root into memtable/, dataset/ or rtl/");
    }
  }
  return faults;
}

struct TCase {
  const char* Name;
  const char* Path;
  const char* Text;
  size_t Faults;
};

TEST(MemTableLayers, RulesOnSmallSources) {
  const TCase cases[] = {
      {"downward", "table/a.cpp",
       "#include \"memtable/index/vynIndex.h\"\n#include \"memtable/store/vynCommon.h\"\n"
       "#include \"memtable/vynMemTypes.h\"\n",
       0},
      {"same folder", "index/a.cpp", "#include \"memtable/index/vynIndex.h\"\n", 0},
      {"table and filter are one layer", "filter/a.cpp",
       "#include \"memtable/table/vynMemTableClass.h\"\n", 0},
      {"chief header over all", "vynMemTable.h", "#include \"memtable/table/vynMemTableClass.h\"\n",
       0},
      {"store up to table", "store/a.cpp", "#include \"memtable/table/vynMemTableClass.h\"\n", 1},
      {"store up to index", "store/a.cpp", "#include \"memtable/index/vynIndexes.h\"\n", 1},
      {"compare up to table", "compare/a.cpp",
       "  #  include \"memtable/table/vynMemTableClass.h\"\n", 1},
      {"index up to filter", "index/a.cpp", "#include \"memtable/filter/vynExprParser.h\"\n", 1},
      {"vocabulary up to store", "vynMemTypes.h", "#include \"memtable/store/vynCommon.h\"\n", 1},
      {"anything up to the chief header", "table/a.cpp", "#include \"memtable/vynMemTable.h\"\n",
       1},
      {"relative path", "store/a.cpp", "#include \"../table/vynMemTableClass.h\"\n", 1},
      {"bare name", "store/a.cpp", "#include \"vynCommon.h\"\n", 1},
      {"other top-level folder", "table/a.cpp", "#include \"phrasedb/Database.h\"\n", 1},
      {"unknown folder", "table/a.cpp", "#include \"memtable/misc/x.h\"\n", 1},
      {"source in an unknown folder", "misc/a.cpp", "", 1},
      {"comments and system headers ignored", "store/a.cpp",
       "// #include \"memtable/table/vynMemTableClass.h\"\n#include <vector>\n"
       "#include \"dataset/Field.h\"\n#include \"rtl/Lock.h\"\n",
       0},
      {"every fault counted", "compare/a.cpp",
       "#include \"memtable/table/vynMemTableClass.h\"\n#include \"memtable/store/vynCommon.h\"\n"
       "#include \"memtable/index/vynIndex.h\"\n",
       2},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IncludeFaults(c.Path, c.Text).size(), c.Faults) << c.Name;
}

TEST(MemTableLayers, FaultNamesFileLineAndRanks) {
  const std::vector<std::string> faults =
      IncludeFaults("store/a.cpp", "\n#include \"memtable/table/vynMemTableClass.h\"\n");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0],
            "store/a.cpp:2: \"memtable/table/vynMemTableClass.h\": runs up (rank 5 -> 1)");
}

TEST(MemTableLayers, SourceTreeIncludesRunOneWay) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(VYN_SOURCE_DIR) / "memtable";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  std::vector<std::string> faults;
  int sources = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ++sources;
    for (std::string& fault : IncludeFaults(relative, text.str())) faults.push_back(std::move(fault));
  }
  // Guards against scanning the wrong folder and finding nothing to object to.
  EXPECT_GT(sources, 50);
  std::sort(faults.begin(), faults.end());
  std::string all;
  for (const std::string& fault : faults) all += "  " + fault + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " include faults:\n" << all;
}

}  // namespace
