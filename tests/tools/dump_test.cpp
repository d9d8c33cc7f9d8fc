// vyn dump, run as a program on a snapshot the engine wrote: the records as CSV
// and JSON after the engine's filter and sort, and the failures (missing,
// empty, truncated and corrupt snapshots, bad options).
#include <string>
#include <vector>

#include "tools/SnapshotMaker.h"
#include "tools/ToolFixture.h"

namespace tooltest {
namespace {

// Each test starts from a sample snapshot written by SetUp; the corruption cases write damaged
// copies to bad.bin and only read this one.
class DumpTest : public ToolTest {
 protected:
  void SetUp() override { WriteSampleSnapshot(Snapshot()); }
  std::string Snapshot() const { return Path("sample.bin"); }
};

// The expected CSV is this header of the nine field names, then one CRLF-terminated row per
// record. With no sort the rows come in the order kAda, kAbc1, kAbx, kAbc, kNoName.
const char* const kHeader = "NAME,N,X,OK,D,C,W,P,M\r\n";
// A cell holding a comma, quote or line break is quoted with inner quotes doubled, so Ada's
// two-line M value stays one CSV record. A null cell is empty, as in kAbx's run of commas.
const char* const kAda = "Ada,36,1.5,true,2026-12-16,12.5,二,3,\"line1\nline2\"\r\n";
const char* const kAbc1 = "\"ab,\"\"c\"\"\",-7,0.1,false,1999-01-02,-0.0001,Zoë,,\r\n";
// Without --blobs the P cell holds the blob's byte count. The --blobs cases bear this out: Ada's 3
// matches four base64 characters with no pad (3 bytes), and ABX's 5 matches eight characters with
// one pad (5 bytes).
const char* const kAbx = "ABX,,,,,,,5,tab\there\r\n";
const char* const kAbc = "abc,100,-2.25,true,2000-02-29,1000000,J,,\r\n";
// A backslash is not special in CSV. The JSON case for this record escapes both it and the quote.
const char* const kNoName = ",0,1e+300,false,,0,\"a\"\"b\\c\",,\r\n";

TEST_F(DumpTest, RecordsAfterTheEnginesFilterAndSort) {
  const std::string h = kHeader;
  // Each Expected is the whole stdout. For --sort N, ascending gives -7 (Abc1), 0 (NoName), 36
  // (Ada), 100 (abc), then Abx's null; N:D reverses this with the null first. For OK;X:D, false
  // comes before true before null, and within false NoName (X 1e+300) precedes Abc1 (X 0.1). For X
  // with --limit 2, -2.25 and 0.1 are kept, so the limit applies after sorting. N > 0 drops Abx,
  // since its null N fails the comparison.
  struct Case {
    std::vector<std::string> Options;
    std::string Expected;
  } cases[] = {
      {{}, h + kAda + kAbc1 + kAbx + kAbc + kNoName},
      {{"--format", "csv"}, h + kAda + kAbc1 + kAbx + kAbc + kNoName},
      // A trailing * is a prefix match unless --no-partial; case matters
      // unless --case-insensitive.
      {{"--filter", "NAME = 'ab*'"}, h + kAbc1 + kAbc},
      {{"--filter", "NAME = 'ab*'", "--no-partial"}, h},
      {{"--filter", "NAME = 'abx'"}, h},
      {{"--filter", "NAME = 'abx'", "--case-insensitive"}, h + kAbx},
      {{"--filter", "NAME = 'AB*'", "--case-insensitive"}, h + kAbc1 + kAbx + kAbc},
      {{"--filter", "W = '二' OR W = 'Zoë'"}, h + kAda + kAbc1},
      {{"--filter", "N > 0 AND OK = True"}, h + kAda + kAbc},
      {{"--filter", "NAME IS NULL"}, h + kNoName},
      {{"--filter", "M LIKE 'tab*'"}, h + kAbx},
      // Sorting: nulls last ascending, first descending; per-field options.
      {{"--sort", "N"}, h + kAbc1 + kNoName + kAda + kAbc + kAbx},
      {{"--sort", "N:D"}, h + kAbx + kAbc + kAda + kNoName + kAbc1},
      {{"--sort", "OK;X:D"}, h + kNoName + kAbc1 + kAda + kAbc + kAbx},
      {{"--sort", "X", "--limit", "2"}, h + kAbc + kAbc1},
      {{"--sort", "N:D", "--filter", "OK = False"}, h + kNoName + kAbc1},
      {{"--limit", "0"}, h},
      {{"--limit", "99"}, h + kAda + kAbc1 + kAbx + kAbc + kNoName},
      {{"--filter", "NAME = 'ABX'", "--blobs"}, h + "ABX,,,,,,,aGVsbG8=,tab\there\r\n"},
      {{"--filter", "N = 36", "--blobs"},
       h + "Ada,36,1.5,true,2026-12-16,12.5,二,AP8Q,\"line1\nline2\"\r\n"},
      {{"--filter", "N = 36", "--format", "json"},
       "[\n{\"NAME\":\"Ada\",\"N\":36,\"X\":1.5,\"OK\":true,\"D\":\"2026-12-16\",\"C\":12.5,"
       "\"W\":\"二\",\"P\":3,\"M\":\"line1\\nline2\"}\n]\n"},
      {{"--filter", "N = 36", "--format", "json", "--blobs"},
       "[\n{\"NAME\":\"Ada\",\"N\":36,\"X\":1.5,\"OK\":true,\"D\":\"2026-12-16\",\"C\":12.5,"
       "\"W\":\"二\",\"P\":\"AP8Q\",\"M\":\"line1\\nline2\"}\n]\n"},
      {{"--filter", "N <= 0", "--sort", "N", "--format", "json"},
       "[\n{\"NAME\":\"ab,\\\"c\\\"\",\"N\":-7,\"X\":0.1,\"OK\":false,\"D\":\"1999-01-02\","
       "\"C\":-0.0001,\"W\":\"Zoë\",\"P\":null,\"M\":null},\n"
       "{\"NAME\":null,\"N\":0,\"X\":1e+300,\"OK\":false,\"D\":null,\"C\":0,"
       "\"W\":\"a\\\"b\\\\c\",\"P\":null,\"M\":null}\n]\n"},
      {{"--filter", "NAME = 'ABX'", "--format", "json"},
       "[\n{\"NAME\":\"ABX\",\"N\":null,\"X\":null,\"OK\":null,\"D\":null,\"C\":null,"
       "\"W\":null,\"P\":5,\"M\":\"tab\\there\"}\n]\n"},
      {{"--filter", "N = 12345", "--format", "json"}, "[]\n"},
  };
  // Every case starts a separate tool process on the untouched sample, with the options placed
  // after the command and the file.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", Snapshot()};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    std::string trace;
    // The joined options label any failing expectation, so the case can be told apart.
    for (const std::string& o : c.Options) trace += o + " ";
    SCOPED_TRACE(trace);
    // The "C" argument fixes the locale the tool runs under.
    TRun r = Vyn(args, "C");
    // A success must exit 0 with nothing on stderr; the error text is printed if the status check
    // fails.
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, c.Expected);
  }
}

// Runs `command` on a file and expects a one-line failure holding fragment.
void ExpectFailure(const ToolTest& t, const TRun& r, int status, const std::string& fragment) {
  EXPECT_EQ(r.Status, status) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(r.Err.starts_with("vyn: ")) << r.Err;
  // The first newline being the final character means the message is exactly one line, ending in a
  // newline.
  EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "one line: " << r.Err;
  EXPECT_NE(r.Err.find(fragment), std::string::npos) << r.Err;
}

TEST_F(DumpTest, BadOptionsAndBadFiltersAreRefused) {
  // Status 2 marks command-line mistakes: the format value, the limit value, a missing value, an
  // unknown option and a stray argument. Status 1 marks filters and sort fields that are refused,
  // including P, which is a field but cannot be sorted on.
  struct Case {
    std::vector<std::string> Options;
    int Status;
    std::string Fragment;
  } cases[] = {
      {{"--filter", "NAME = "}, 1, "bad filter 'NAME = '"},
      {{"--filter", "NAME = 'x"}, 1, "Unterminated string constant"},
      {{"--filter", "NOPE = 1"}, 1, "NOPE"},
      {{"--filter", "NAME = \"x\""}, 1, "bad filter"},
      {{"--sort", "P"}, 1, "cannot sort on 'P'"},
      {{"--sort", "NOPE"}, 1, "cannot sort on 'NOPE'"},
      {{"--format", "xml"}, 2, "--format must be csv or json, not 'xml'"},
      {{"--limit", "-1"}, 2, "--limit"},
      {{"--limit", "ten"}, 2, "--limit"},
      {{"--limit"}, 2, "needs a value"},
      {{"--blob"}, 2, "unknown option '--blob'"},
      {{"extra"}, 2, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", Snapshot()};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    SCOPED_TRACE(c.Fragment);
    ExpectFailure(*this, Vyn(args), c.Status, c.Fragment);
  }
  // With no FILE at all, the run is a usage error with status 2.
  ExpectFailure(*this, Vyn({"dump"}), 2, "missing argument FILE");
}

TEST_F(DumpTest, MissingEmptyTruncatedAndCorruptSnapshotsFailCleanly) {
  const std::string good = ReadFile(Snapshot());
  // The real folder lets info be run on a directory path.
  rtl::ForceDirectories(rtl::FromUtf8(Path("folder")));
  // The missing-file message must name the full path that was tried.
  ExpectFailure(*this, Vyn({"dump", Path("missing.bin")}), 1,
                "cannot read snapshot '" + Path("missing.bin") + "': no such file");
  ExpectFailure(*this, Vyn({"info", Path("missing.bin")}), 1, "no such file");
  ExpectFailure(*this, Vyn({"info", Path("folder")}), 1, "it is a folder");
  const std::string bad = Path("bad.bin");
  // Empty input, text that is not a snapshot, the first four bytes, all but the last byte, and the
  // first half: each must fail with status 1 under both dump and info.
  struct Case {
    std::string Bytes;
    std::string Fragment;
  } cases[] = {
      {"", "Stream read error"},
      {"hello, not a snapshot", "Invalid stream format"},
      {good.substr(0, 4), "Stream read error"},
      {good.substr(0, good.size() - 1), "cannot read snapshot"},
      {good.substr(0, good.size() / 2), "cannot read snapshot"},
  };
  for (const Case& c : cases) {
    WriteFile(bad, c.Bytes);
    for (const char* command : {"dump", "info"}) {
      // The label pairs the command with the byte length of the damaged file.
      SCOPED_TRACE(std::string(command) + " " + std::to_string(c.Bytes.size()));
      ExpectFailure(*this, Vyn({command, bad}), 1, c.Fragment);
    }
  }
  // A type name the format does not know.
  std::string renamed = good;
  // The sample's field descriptions carry the type name String; if they do not, the ASSERT stops
  // the test here.
  const size_t at = renamed.find("String");
  ASSERT_NE(at, std::string::npos);
  // Six bytes are replaced by six, so every later offset and length stays where it was and only
  // the unknown type name can cause the error.
  renamed.replace(at, 6, "Strinx");
  WriteFile(bad, renamed);
  ExpectFailure(*this, Vyn({"info", bad}), 1, "Unknown field type (Strinx)");
  // Prefixes and flipped bytes across the file: each run ends with a result or
  // one line of error, never a crash.
  for (size_t n = 0; n < good.size(); n += 1 + good.size() / 25) {
    WriteFile(bad, good.substr(0, n));
    TRun r = Vyn({"dump", bad});
    // Every prefix is shorter than the whole snapshot, so each must fail with status 1, the empty
    // one included.
    EXPECT_EQ(r.Status, 1) << "prefix " << n << ": " << r.Err;
    std::string flipped = good;
    // XOR with the nonzero 0x5A always changes the byte.
    flipped[n] = static_cast<char>(flipped[n] ^ 0x5A);
    WriteFile(bad, flipped);
    r = Vyn({"dump", bad, "--format", "json"});
    // A flip that lands in record data may still load, so status 0 is allowed. Any other status
    // means the run did not end as a result or an error.
    EXPECT_TRUE(r.Status == 0 || r.Status == 1) << "flip at " << n << ": " << r.Status << r.Err;
    if (r.Status == 1) {
      EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
    }
  }
}

}  // namespace
}  // namespace tooltest
