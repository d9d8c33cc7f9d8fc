// Parsing and checking of the --fields text.
#include "tools/vyn/FieldsOption.h"

#include <charconv>

#include "rtl/StrUtils.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "tools/vyn/Args.h"

namespace vyncli {

namespace {

// Largest size accepted for any field: a record is laid out at its full width.
constexpr int kMaxSize = 1'000'000;

// Only blanks and tabs are trimmed; an all-blank text gives "".
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Empty parts are kept: "a;;b" gives {"a", "", "b"}, "a;" gives {"a", ""}, and "" gives {""}.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(std::string(s.substr(start, at == std::string_view::npos ? at : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// How a type takes a size: it must be given, may be given, is always 38, or must not be given.
enum class TSizeRule { Required, Optional, Fixed38, None };

// Which types the memory table stores, and how each takes a size.
bool Stored(db::TFieldType t, TSizeRule& rule) {
  using namespace db;
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
    case ftBytes: case ftVarBytes:
      rule = TSizeRule::Required;
      return true;
    case ftBCD: case ftFMTBcd:
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
      rule = TSizeRule::Optional;
      return true;
    case ftGuid:
      rule = TSizeRule::Fixed38;
      return true;
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftDate: case ftTime: case ftDateTime: case ftAutoInc:
    case ftLargeint: case ftTimeStamp: case ftOraTimeStamp: case ftOraInterval:
    case ftLongWord: case ftShortint: case ftByte: case ftExtended:
      rule = TSizeRule::None;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool MemTableStores(db::TFieldType t) {
  TSizeRule rule;
  return Stored(t, rule);
}

std::vector<TFieldDecl> ParseFieldsOption(const std::string& text) {
  std::vector<std::string> entries = Split(text, ';');
  // Only one trailing empty entry is dropped, so "A:Integer;;" still fails on an empty entry; an
  // empty --fields text is a single empty entry and fails the same way.
  if (entries.size() > 1 && Trim(entries.back()).empty()) entries.pop_back();
  std::vector<TFieldDecl> out;
  for (const std::string& raw : entries) {
    const std::string entry = Trim(raw);
    // Messages quote the trimmed entry.
    const std::string where = "--fields entry '" + entry + "'";
    if (entry.empty()) throw TUsageError("--fields has an empty entry");
    std::vector<std::string> parts = Split(entry, ':');
    for (std::string& p : parts) p = Trim(p);
    // "A:String:10:x" splits into four parts and is refused here.
    if (parts.size() < 2 || parts.size() > 3)
      throw TUsageError(where + ": expected NAME:Type or NAME:Type:Size");
    if (parts[0].empty()) throw TUsageError(where + ": the field name is empty");
    TFieldDecl f;
    f.Name = rtl::FromUtf8(parts[0]);
    // A negative ordinal means the name is not a type of the snapshot format.
    const int ordinal = vyn::BinaryFieldTypeFromName(rtl::FromUtf8(parts[1]));
    TSizeRule rule = TSizeRule::None;
    if (ordinal < 0)
      throw TUsageError(where + ": unknown type '" + parts[1] +
                        "' (type names as in the snapshot format, e.g. String, Integer, "
                        "Float, WideString, Graphic; letter case matters)");
    f.Type = static_cast<db::TFieldType>(ordinal);
    if (!Stored(f.Type, rule))
      throw TUsageError(where + ": the memory table cannot store type '" + parts[1] + "'");
    // The size text is checked before the type's rule, so "N:Integer:abc" reports the number rule,
    // not "takes no size".
    if (parts.size() == 3) {
      const std::string& s = parts[2];
      int n = 0;
      auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || n < 0 || n > kMaxSize)
        throw TUsageError(where + ": the size must be a whole number from 0 to " +
                          std::to_string(kMaxSize));
      if (rule == TSizeRule::None) throw TUsageError(where + ": type " + parts[1] + " takes no size");
      if (rule == TSizeRule::Fixed38 && n != 38) throw TUsageError(where + ": a Guid's size is 38");
      f.Size = n;
    }
    // Without a size, Size keeps its default 0, so a required size that is missing fails here.
    if (rule == TSizeRule::Required && f.Size < 1)
      throw TUsageError(where + ": type " + parts[1] + " needs a size of 1 or more");
    // A Guid always gets 38, given or not; a given size other than 38 was refused above.
    if (rule == TSizeRule::Fixed38) f.Size = 38;
    // Each name is compared with all the names before it, ignoring letter case, so "dno" after
    // "DNO" fails.
    for (const TFieldDecl& other : out)
      if (rtl::SameText(other.Name, f.Name))
        throw TUsageError(where + ": the field name is given twice");
    out.push_back(f);
  }
  return out;
}

}  // namespace vyncli
