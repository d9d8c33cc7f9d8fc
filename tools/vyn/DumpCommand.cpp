// vyn dump FILE [--filter TEXT] [--case-insensitive] [--no-partial] [--sort FIELDS]
//               [--format csv|json] [--limit N] [--blobs]
//
// Prints a snapshot's records after the engine's own filter (Filter, Filtered,
// FilterOptions from the two flags) and sort (SortOn, the field-list text with
// per-field options such as "DNO:D"), in the order the cursor walks them.
#include <cstdio>

#include "dataset/Field.h"
#include "memtable/vynMemTable.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "tools/vyn/Args.h"
#include "tools/vyn/Commands.h"
#include "tools/vyn/Writers.h"

namespace vyncli {

int RunDump(const std::vector<std::string>& words) {
  TArgs args(words, {{"--filter", true},
                     {"--case-insensitive", false},
                     {"--no-partial", false},
                     {"--sort", true},
                     {"--format", true},
                     {"--limit", true},
                     {"--blobs", false}});
  if (args.HelpAsked()) {
    std::fputs(kDumpHelp, stdout);
    return 0;
  }
  args.ExpectPositional({"FILE"});
  // CSV unless --format says otherwise; any text other than csv or json is a usage error.
  TDumpFormat format = TDumpFormat::Csv;
  if (auto f = args.Value("--format")) {
    if (*f == "json") format = TDumpFormat::Json;
    else if (*f != "csv") throw TUsageError("--format must be csv or json, not '" + *f + "'");
  }
  // Read before the snapshot is loaded, so a bad --limit fails without touching the file.
  const std::optional<long long> limit = args.Count("--limit");

  vyn::TvynMemTable table;
  vyn::TvynBinaryStreamFormat snapshotFormat;
  // Loading comes before the filter and sort are set, since both act on the loaded table's fields.
  LoadSnapshot(args.Positional()[0], table, snapshotFormat);

  db::TFilterOptions options;
  if (args.Has("--case-insensitive")) options.Include(db::foCaseInsensitive);
  if (args.Has("--no-partial")) options.Include(db::foNoPartialCompare);
  // The options are set even without --filter; they take effect only once a filter is set.
  table.SetFilterOptions(options);
  if (auto filter = args.Value("--filter")) {
    try {
      // A filter the engine cannot parse becomes a one-line TToolError naming the filter text.
      table.SetFilter(rtl::FromUtf8(*filter));
      table.SetFiltered(true);
    } catch (const rtl::Exception& e) {
      throw TToolError("bad filter '" + *filter + "': " + OneLine(e.what()));
    }
  }
  if (auto sort = args.Value("--sort")) {
    try {
      table.SortOn(rtl::FromUtf8(*sort), {});
    } catch (const rtl::Exception& e) {
      throw TToolError("cannot sort on '" + *sort + "': " + OneLine(e.what()));
    }
  }

  std::unique_ptr<TRecordWriter> writer = MakeWriter(format, stdout, args.Has("--blobs"));
  std::vector<db::TField*> fields;
  std::vector<std::string> names;
  // Columns and their names are taken once, in field order, for the header and for every row.
  for (int i = 0; i < table.FieldCount(); ++i) {
    fields.push_back(table.Fields()[i]);
    names.push_back(rtl::ToUtf8(fields.back()->FieldName()));
  }
  writer->Begin(names);
  // One cell vector is reused for all rows; every cell is overwritten before each Row call.
  std::vector<TCell> cells(fields.size());
  long long written = 0;
  // The limit counts rows written; --limit 0 writes no rows, but Begin and Finish still run, so
  // the output keeps its header or enclosing form.
  for (table.First(); !table.Eof() && (!limit || written < *limit); table.Next(), ++written) {
    for (size_t i = 0; i < fields.size(); ++i) cells[i] = ReadCell(*fields[i]);
    writer->Row(cells);
  }
  writer->Finish();
  return 0;
}

}  // namespace vyncli
