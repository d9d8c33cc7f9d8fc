// vyn info FILE: what a snapshot holds — its format version, fields, index
// definitions, record count and the record versions and update statuses in it.
#include <cstdio>
#include <string>

#include "dataset/Field.h"
#include "dataset/IndexDefs.h"
#include "memtable/vynMemTable.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "tools/vyn/Args.h"
#include "tools/vyn/Commands.h"

namespace vyncli {

namespace {

// Converts an engine string to UTF-8 so it can go to printf's %s.
std::string U8(const rtl::String& s) { return rtl::ToUtf8(s); }

// Joins the set flags with commas in a fixed order (required, read-only, hidden), so a required
// hidden field gives "required,hidden"; a field with none gives "-", so the flags column is never
// blank.
std::string FieldFlags(const db::TField& f) {
  std::string out;
  auto add = [&out](const char* flag) {
    if (!out.empty()) out += ',';
    out += flag;
  };
  if (f.Required()) add("required");
  if (f.ReadOnly()) add("read-only");
  if (!f.Visible()) add("hidden");
  return out.empty() ? "-" : out;
}

// Same scheme as FieldFlags in the order primary, unique, descending, case-insensitive,
// non-maintained: a primary unique index gives "primary,unique", no options give "-".
std::string IndexOptions(db::TIndexOptions o) {
  std::string out;
  auto add = [&out](const char* flag) {
    if (!out.empty()) out += ',';
    out += flag;
  };
  if (o.Contains(db::ixPrimary)) add("primary");
  if (o.Contains(db::ixUnique)) add("unique");
  if (o.Contains(db::ixDescending)) add("descending");
  if (o.Contains(db::ixCaseInsensitive)) add("case-insensitive");
  if (o.Contains(db::ixNonMaintained)) add("non-maintained");
  return out.empty() ? "-" : out;
}

}  // namespace

int RunInfo(const std::vector<std::string>& words) {
  // No options are declared; only the help request is looked at.
  TArgs args(words, {});
  if (args.HelpAsked()) {
    std::fputs(kInfoHelp, stdout);
    return 0;
  }
  args.ExpectPositional({"FILE"});
  const std::string& path = args.Positional()[0];
  vyn::TvynMemTable table;
  vyn::TvynBinaryStreamFormat format;
  // LoadSnapshot throws TToolError for a missing path, a folder or a failed load, so nothing below
  // prints for an unreadable file; the format object is the one the load goes through, so
  // FileVersion is read only after it.
  LoadSnapshot(path, table, format);

  std::printf("file: %s\n", path.c_str());
  std::printf("format version: %d\n", format.FileVersion());
  std::printf("fields: %d\n", table.FieldCount());
  // The header uses the same column widths as the row line below so the columns line up; field
  // numbers are shown 1-based.
  std::printf("  %-3s %-20s %-14s %6s  %-12s %s\n", "#", "name", "type", "size", "kind", "flags");
  for (int i = 0; i < table.FieldCount(); ++i) {
    const db::TField& f = *table.Fields()[i];
    std::printf("  %-3d %-20s %-14s %6d  %-12s %s\n", i + 1, U8(f.FieldName()).c_str(),
                U8(vyn::BinaryFieldTypeName(f.DataType())).c_str(), f.Size(),
                U8(vyn::BinaryFieldKindName(f.FieldKind())).c_str(), FieldFlags(f).c_str());
  }
  const db::TIndexDefs& defs = table.IndexDefs();
  std::printf("index definitions: %d\n", defs.Count());
  for (int i = 0; i < defs.Count(); ++i) {
    const db::TIndexDef& d = *defs[i];
    std::printf("  %-20s fields %-24s %s\n", U8(d.Name()).c_str(), U8(d.Fields()).c_str(),
                IndexOptions(d.Options()).c_str());
  }

  // Every stored record, with the chain of its older versions.
  const vyn::TvynCommon& store = table.Common();
  int records = 0, withOlder = 0, older = 0;
  int statuses[4] = {0, 0, 0, 0};
  // Record slots can be null and are skipped, so the printed record count can be below
  // RecordCount.
  for (int i = 0; i < store.RecordCount(); ++i) {
    vyn::PvynRecord r = store.Records(i);
    if (r == nullptr) continue;
    ++records;
    const int s = static_cast<int>(r->UpdateStatus);
    // Indexes 0..3 map to unmodified, modified, inserted, deleted as printed below; a status
    // outside that range still counts as a record but in no status.
    if (s >= 0 && s < 4) ++statuses[s];
    // withOlder counts records with at least one older version, while the loop below counts every
    // link: a chain r→v1→v2 adds 1 to withOlder and 2 to older.
    if (r->PrevRecordVersion != nullptr) ++withOlder;
    for (vyn::PvynRecord v = r->PrevRecordVersion; v != nullptr; v = v->PrevRecordVersion) ++older;
  }
  std::printf("records: %d\n", records);
  std::printf("update statuses: unmodified %d, modified %d, inserted %d, deleted %d\n",
              statuses[0], statuses[1], statuses[2], statuses[3]);
  // withOlder is 0 exactly when no record has a previous version, so "current versions only" is
  // printed.
  if (withOlder == 0)
    std::printf("versions: current versions only\n");
  else
    std::printf("versions: %d records carry %d older versions\n", withOlder, older);
  return 0;
}

}  // namespace vyncli
