// Snapshots for the tool's tests, written by the engine in-process: a table of
// nine field types and five records chosen for the dump's cases (quotes,
// commas, line breaks, nulls, Unicode, blobs, partial and case-insensitive
// matches), saved with the binary format's default flags.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/DateTime.h"
#include "rtl/Utf.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace tooltest {

struct TSampleRow {
  std::optional<std::string> Name;  // String 20
  std::optional<int> N;             // Integer
  std::optional<double> X;          // Float
  std::optional<bool> Ok;           // Boolean
  std::optional<int> Year, Month, Day;  // Date
  std::optional<double> C;          // Currency
  std::optional<std::string> W;     // WideString 10
  std::optional<std::string> P;     // Graphic
  std::optional<std::string> M;     // Memo
};

inline void WriteSampleSnapshot(const std::string& path) {
  using namespace std::string_literals;
  const TSampleRow rows[] = {
      {"Ada", 36, 1.5, true, 2026, 12, 16, 12.5, "二", "\0\xff\x10"s, "line1\nline2"},
      {"ab,\"c\"", -7, 0.1, false, 1999, 1, 2, -0.0001, "Zoë", {}, {}},
      {"ABX", {}, {}, {}, {}, {}, {}, {}, {}, "hello", "tab\there"},
      {"abc", 100, -2.25, true, 2000, 2, 29, 1000000, "J", {}, {}},
      {{}, 0, 1e300, false, {}, {}, {}, 0, "a\"b\\c", {}, {}},
  };
  vyn::TvynMemTable table;
  table.FieldDefs().Add(u"NAME", db::ftString, 20);
  table.FieldDefs().Add(u"N", db::ftInteger);
  table.FieldDefs().Add(u"X", db::ftFloat);
  table.FieldDefs().Add(u"OK", db::ftBoolean);
  table.FieldDefs().Add(u"D", db::ftDate);
  table.FieldDefs().Add(u"C", db::ftCurrency);
  table.FieldDefs().Add(u"W", db::ftWideString, 10);
  table.FieldDefs().Add(u"P", db::ftGraphic);
  table.FieldDefs().Add(u"M", db::ftMemo);
  table.Open();
  auto field = [&table](const char16_t* name) { return table.FieldByName(name); };
  for (const TSampleRow& r : rows) {
    table.Append();
    if (r.Name) field(u"NAME")->SetAsString(rtl::FromUtf8(*r.Name));
    if (r.N) field(u"N")->SetAsInteger(*r.N);
    if (r.X) field(u"X")->SetAsFloat(*r.X);
    if (r.Ok) field(u"OK")->SetAsBoolean(*r.Ok);
    if (r.Year) field(u"D")->SetAsDateTime(rtl::EncodeDate(*r.Year, *r.Month, *r.Day));
    if (r.C) field(u"C")->SetAsFloat(*r.C);
    if (r.W) field(u"W")->SetAsString(rtl::FromUtf8(*r.W));
    if (r.P) field(u"P")->SetAsBytes(std::vector<uint8_t>(r.P->begin(), r.P->end()));
    if (r.M) field(u"M")->SetAsString(rtl::FromUtf8(*r.M));
    table.Post();
  }
  vyn::TvynBinaryStreamFormat format;
  table.SaveToFileViaFormat(rtl::FromUtf8(path), &format);
}

}  // namespace tooltest
