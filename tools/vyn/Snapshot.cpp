// Reading a snapshot file for `info` and `dump`.
#include <filesystem>
#include <system_error>

#include "memtable/vynMemTable.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "tools/vyn/Commands.h"

namespace vyncli {

// Turns every CR and LF into a space, keeping the length, so an engine message fits on one error
// line.
std::string OneLine(const std::string& message) {
  std::string out = message;
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

void LoadSnapshot(const std::string& path, vyn::TvynMemTable& table,
                  vyn::TvynBinaryStreamFormat& format) {
  const std::string what = "cannot read snapshot '" + path + "': ";
  // The error_code overload does not throw; a path whose status cannot be read counts as not
  // existing and is reported as "no such file".
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) throw TToolError(what + "no such file");
  if (std::filesystem::is_directory(status)) throw TToolError(what + "it is a folder");
  // Engine exceptions are rewrapped with the path prefix so the caller sees only TToolError.
  try {
    table.LoadFromFileViaFormat(rtl::FromUtf8(path), &format);
  } catch (const rtl::Exception& e) {
    throw TToolError(what + OneLine(e.what()));
  }
}

}  // namespace vyncli
