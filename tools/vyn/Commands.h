// The commands of the `vyn` tool and what they share.
//
// Each Run* takes the words after the command name, writes its results to
// standard output and returns the exit status (0). Failures are exceptions:
// TUsageError (Args.h) for a mistake in the command line (status 2), TToolError
// or any rtl::Exception for everything else (status 1); main() turns them into
// one line on standard error.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vyn {
class TvynMemTable;
class TvynBinaryStreamFormat;
}  // namespace vyn

namespace vyncli {

class TToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int RunImport(const std::vector<std::string>& words);
int RunInfo(const std::vector<std::string>& words);
int RunDump(const std::vector<std::string>& words);

// Help texts (Help.cpp).
extern const char* const kMainHelp;
extern const char* const kImportHelp;
extern const char* const kInfoHelp;
extern const char* const kDumpHelp;

// Loads the snapshot file at `path` into `table` through `format` (default
// flags). A missing or unreadable file, or a snapshot the reader refuses,
// raises TToolError "cannot read snapshot '<path>': <why>".
void LoadSnapshot(const std::string& path, vyn::TvynMemTable& table,
                  vyn::TvynBinaryStreamFormat& format);

// The message of an exception as one line (line breaks become blanks).
std::string OneLine(const std::string& message);

}  // namespace vyncli
