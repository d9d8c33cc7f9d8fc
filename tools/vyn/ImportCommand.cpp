// vyn import DB TABLE OUT [--fields LIST] [--filter TEXT]
//
// Loads one table of an SQLite database into a memory table through the SQLite
// layer's table object and the engine's LoadFromDataSet (copy options
// [mtcpoWideStringUTF8], as the phrase window loads), and writes the table as a
// binary snapshot with the window's format settings. The snapshot is written to
// a temporary file beside OUT and renamed over OUT only when complete, so a
// failed import leaves OUT as it was.
//
// The table name is never SQL text: the table object looks it up among the
// database's tables and views as a bound parameter and selects from it as a
// quoted identifier.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/MemTableRoute.h"
#include "dataset/Field.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDTable.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"
#include "tools/vyn/Args.h"
#include "tools/vyn/Commands.h"
#include "tools/vyn/FieldsOption.h"
#include "tools/vyn/Progress.h"
#include "tools/vyn/TextSizes.h"

namespace vyncli {

namespace {

namespace fs = std::filesystem;

// Longest text (UTF-16 units) a text column may have to become a wide-string
// field; longer ones stay memos, since every record is laid out (and every read
// buffered) at the field's full size.
constexpr int kMaxWideStringSize = 8192;

bool IsTextMemo(db::TFieldType t) { return t == db::ftWideMemo || t == db::ftMemo; }

// Gives `table` the open source's structure, text memos as wide-string fields
// sized to their longest value (measured by SQLite when it can, else by
// walking the source).
void DefineFromSource(phrasedb::TFDTable& source, phrasedb::TFDConnection& connection,
                      vyn::TvynMemTable& table) {
  const int n = source.FieldCount();
  std::vector<int> longest(static_cast<size_t>(n), 0);
  std::vector<db::TField*> texts;
  std::vector<int> columns;
  for (int i = 0; i < n; ++i)
    if (IsTextMemo(source.Fields()[i]->DataType())) {
      texts.push_back(source.Fields()[i]);
      columns.push_back(source.Fields()[i]->FieldNo());
    }
  if (!texts.empty()) {
    // Only wide memos hand SQLite's own text; an 8-bit memo's text goes
    // through the code page, which only the walk sees.
    const bool allWide = std::all_of(texts.begin(), texts.end(), [](db::TField* f) {
      return f->DataType() == db::ftWideMemo;
    });
    std::optional<std::vector<int>> measured;
    if (allWide)
      measured = LongestTextsBySql(connection.Handle(), source.TableName(),
                                   source.FieldDefs().Count(), columns);
    if (!measured) measured = LongestTextsByWalk(source, texts);
    for (size_t k = 0; k < texts.size(); ++k)
      longest[static_cast<size_t>(texts[k]->Index())] = (*measured)[k];
  }
  for (int i = 0; i < n; ++i) {
    db::TField* f = source.Fields()[i];
    const db::TFieldType t = f->DataType();
    const std::string name = rtl::ToUtf8(f->FieldName());
    if (IsTextMemo(t) && longest[static_cast<size_t>(i)] <= kMaxWideStringSize) {
      table.FieldDefs().Add(f->FieldName(), db::ftWideString,
                            std::max(1, longest[static_cast<size_t>(i)]));
    } else if (MemTableStores(t)) {
      if (IsTextMemo(t))
        std::fprintf(stderr,
                     "vyn: note: column '%s' holds texts longer than %d characters; it stays a "
                     "memo, which --filter and --sort cannot compare\n",
                     name.c_str(), kMaxWideStringSize);
      table.FieldDefs().Add(f->FieldName(), t, f->Size());
    } else {
      std::fprintf(stderr, "vyn: note: column '%s' has no type the memory table stores; skipped\n",
                   name.c_str());
    }
  }
  if (table.FieldDefs().Count() == 0)
    throw TToolError("table has no column the memory table can store");
}

// The loaded table, once its snapshot is written, is left to the end of the
// process instead of freed record by record: the system takes the memory back
// at once. Held through a pointer that lives to the end, so that a leak
// checker counts it as still in use.
vyn::TvynMemTable* volatile gKeptTable = nullptr;
void KeepUntilExit(std::unique_ptr<vyn::TvynMemTable> table) { gKeptTable = table.release(); }

// A file name beside `out` that no other run uses.
std::string TemporaryBeside(const std::string& out) {
  return out + ".vyn-" + std::to_string(::getpid()) + ".tmp";
}

}  // namespace

int RunImport(const std::vector<std::string>& words) {
  TArgs args(words, {{"--fields", true}, {"--filter", true}});
  if (args.HelpAsked()) {
    std::fputs(kImportHelp, stdout);
    return 0;
  }
  args.ExpectPositional({"DB", "TABLE", "OUT"});
  const std::string& dbPath = args.Positional()[0];
  const std::string& tableName = args.Positional()[1];
  const std::string& outPath = args.Positional()[2];
  std::vector<TFieldDecl> fields;
  if (auto text = args.Value("--fields")) fields = ParseFieldsOption(*text);
  if (args.Has("--fields") && fields.empty()) throw TUsageError("--fields names no field");
  if (tableName.empty()) throw TUsageError("the table name is empty");

  std::error_code ec;
  const auto dbStatus = fs::status(dbPath, ec);
  if (!fs::exists(dbStatus)) throw TToolError("cannot open database '" + dbPath + "': no such file");
  if (!fs::is_regular_file(dbStatus))
    throw TToolError("cannot open database '" + dbPath + "': not a file");
  if (fs::exists(outPath, ec) && fs::equivalent(dbPath, outPath, ec))
    throw TToolError("the output '" + outPath + "' is the database itself");
  if (fs::is_directory(outPath, ec)) throw TToolError("the output '" + outPath + "' is a folder");

  phrasedb::TFDConnection connection;
  connection.Params().Add(u"StringFormat=Unicode");
  connection.Params().Add(u"DriverID=SQLite");
  connection.Params().SetValues(u"Database", rtl::FromUtf8(fs::absolute(dbPath, ec).string()));
  connection.SetLoginPrompt(false);
  phrasedb::TFDTable source;
  source.SetConnection(&connection);
  source.SetTableName(rtl::FromUtf8(tableName));

  auto owned = std::make_unique<vyn::TvynMemTable>();
  vyn::TvynMemTable& table = *owned;
  app::SetPhraseMemTableProperties(table);
  vyn::TvynBinaryStreamFormat format;
  app::SetPhraseBinaryFormatSettings(format);

  const std::string from = "cannot import table '" + tableName + "' from '" + dbPath + "': ";
  try {
    if (fields.empty()) {
      // The opening gives the structure; the sizing (when SQLite cannot do it)
      // walks the source once; so does the load, which opens it again: neither
      // needs the table object to hold every row.
      source.SetSinglePassHint(true);
      source.Open();
      DefineFromSource(source, connection, table);
      source.Close();
      // Wide strings sized to their longest value go out of line, so short
      // values cost little.
      table.SetPerformance(vyn::mtpfBalanced);
    } else {
      for (const TFieldDecl& f : fields) table.FieldDefs().Add(f.Name, f.Type, f.Size);
    }
  } catch (const rtl::Exception& e) {
    throw TToolError(from + OneLine(e.what()));
  }

  if (auto filter = args.Value("--filter")) {
    // Parsed against the table's fields before anything is loaded; the save
    // then writes only the records the filter passes.
    try {
      table.Open();
      table.SetFilter(rtl::FromUtf8(*filter));
      table.SetFiltered(true);
    } catch (const rtl::Exception& e) {
      throw TToolError("bad filter '" + *filter + "': " + OneLine(e.what()));
    }
    format.SetsfFiltered({});
  }

  TProgressBar bar(stderr, ::isatty(STDERR_FILENO) != 0);
  if (bar.Enabled())
    table.OnProgress = [&bar](vyn::TvynCustomMemTable*, int percent, vyn::TvynProgressCode code) {
      if (code == vyn::mtpcCopy) bar.Update("loading", percent);
      else if (code == vyn::mtpcSave) bar.Update("writing", percent);
    };

  try {
    table.LoadFromDataSet(&source, {vyn::mtcpoWideStringUTF8}, u"");
  } catch (const rtl::Exception& e) {
    bar.Finish();
    throw TToolError(from + OneLine(e.what()));
  }
  const std::string temporary = TemporaryBeside(outPath);
  try {
    table.SaveToFileViaFormat(rtl::FromUtf8(temporary), &format);
    fs::rename(temporary, outPath);
  } catch (const std::exception& e) {
    bar.Finish();
    fs::remove(temporary, ec);
    throw TToolError("cannot write '" + outPath + "': " + OneLine(e.what()));
  }
  bar.Finish();
  std::printf("%d records written to %s\n", table.SaveCount(), outPath.c_str());
  table.OnProgress = nullptr;  // the bar goes with this frame
  KeepUntilExit(std::move(owned));
  return 0;
}

}  // namespace vyncli
