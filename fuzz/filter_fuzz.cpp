// Filter texts from users never crash the engine: arbitrary bytes become a
// filter text (first byte: the filter options; the rest read as Latin-1 so that
// every byte is one character) that is set on a small open table; when the parser
// accepts it, the filtered records are counted (every record is evaluated), and
// the text is tried once more through TestFilter and a filtered index.
//
// Refusals are exceptions of the system (rtl::Exception and its descendants);
// anything else (a crash, a sanitizer report, a foreign exception, a hang)
// is a find.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "dataset/Field.h"
#include "memtable/vynMemTable.h"
#include "rtl/DateTime.h"
#include "rtl/Variant.h"

namespace {

std::unique_ptr<vyn::TvynMemTable> MakeTable() {
  auto table = std::make_unique<vyn::TvynMemTable>(nullptr);
  table->SetName(u"vynMemTable1");
  db::TFieldDefs& defs = table->FieldDefs();
  defs.Add(u"DTYPE", db::ftString, 20, false);
  defs.Add(u"DNO", db::ftString, 10, false);
  defs.Add(u"PHRASE", db::ftWideString, 40, false);
  defs.Add(u"NUM", db::ftInteger, 0, false);
  defs.Add(u"F", db::ftFloat, 0, false);
  defs.Add(u"D", db::ftDateTime, 0, false);
  defs.Add(u"B", db::ftBoolean, 0, false);
  defs.Add(u"M", db::ftMemo, 0, false);
  defs.Add(u"C", db::ftCurrency, 0, false);
  table->Open();
  const rtl::Variant N = rtl::Null();
  const std::vector<std::vector<rtl::Variant>> rows = {
      {u"J", u"1", u"abc", 1, 1.5, rtl::Variant::Date(rtl::EncodeDate(2015, 3, 4)), true, u"memo", 2.5},
      {u"j", u"2", u"ABCD", -7, -0.25, rtl::Variant::Date(42000.5), false, N, N},
      {u"J ", N, u"a*b", 0, 0.0, N, N, u"", 0},
      {N, u"10", N, N, N, rtl::Variant::Date(1.25), true, N, -1},
      {u" J", u"x%_", u"\u00e9t\u00e9", 2147483647, 1e300, rtl::Variant::Date(-5.5), false, u"x", 1e9},
  };
  for (const auto& row : rows) {
    table->Append();
    for (size_t i = 0; i < row.size(); ++i)
      table->Fields().Fields(static_cast<int>(i))->SetAsVariant(row[i]);
    table->Post();
  }
  return table;
}

vyn::TvynMemTable& Table() {
  static std::unique_ptr<vyn::TvynMemTable> table = MakeTable();
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  db::TFilterOptions options;
  if (data[0] & 1) options.Include(db::foCaseInsensitive);
  if (data[0] & 2) options.Include(db::foNoPartialCompare);
  rtl::String text;
  text.reserve(size - 1);
  for (size_t i = 1; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));

  vyn::TvynMemTable& table = Table();
  table.SetFilterOptions(options);
  try {
    table.SetFilter(text);
    table.SetFiltered(true);
    (void)table.RecordCount();
    table.First();
    (void)table.TestFilter(text, options);
    if (data[0] & 4) {
      table.AddFilteredIndex(u"FIX", u"DTYPE", db::TIndexOptions{}, text, options, nullptr);
    }
  } catch (const rtl::Exception&) {
  }
  try {
    table.DeleteIndex(u"FIX");
  } catch (const rtl::Exception&) {
  }
  try {
    table.SetFiltered(false);
    table.SetFilter(u"");
  } catch (const rtl::Exception&) {
  }
  return 0;
}
