// Test helpers for the memory-table engine: make a table from a list of column
// definitions, open it, append rows of Variants and read columns back.
//
//   auto t = memtest::MakeTable({{u"NAME", db::ftString, 20}, {u"N", db::ftInteger}});
//   memtest::AppendRows(*t, {{"a", 1}, {"b", 2}});
//   EXPECT_EQ(memtest::ColumnText(*t, u"NAME"), (std::vector<std::string>{"a", "b"}));
//
// Tables made here are named "vynMemTable1" (error texts carry the name) and have
// no owner; the unique_ptr owns them. Column readers walk the table from First
// to EOF and leave the cursor at EOF.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "memtable/vynMemTable.h"
#include "rtl/Utf.h"
#include "rtl/Variant.h"

namespace memtest {

// One column: name, type, size (string/bytes/array length; 0 for fixed types)
// and the required flag.
struct FieldDecl {
  rtl::String Name;
  db::TFieldType Type;
  int Size = 0;
  bool Required = false;
};

using Row = std::vector<rtl::Variant>;

// Adds one field definition per FieldDecl (FieldDefs must be editable: table closed).
inline void AddFieldDefs(vyn::TvynCustomMemTable& table, std::initializer_list<FieldDecl> fields) {
  for (const FieldDecl& f : fields) table.FieldDefs().Add(f.Name, f.Type, f.Size, f.Required);
}

// A new table named "vynMemTable1" with the given definitions, opened unless
// open is false.
inline std::unique_ptr<vyn::TvynMemTable> MakeTable(std::initializer_list<FieldDecl> fields,
                                                    bool open = true) {
  auto table = std::make_unique<vyn::TvynMemTable>(nullptr);
  table->SetName(u"vynMemTable1");
  AddFieldDefs(*table, fields);
  if (open) table->Open();
  return table;
}

// Appends one record through Append / field values / Post. Values go to the
// fields by position; an empty Variant leaves the field as the new record has it
// (null, or its auto-increment value); a Null Variant stores null.
inline void AppendRow(vyn::TvynCustomMemTable& table, const Row& values) {
  table.Append();
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].IsEmpty()) continue;
    table.Fields().Fields(static_cast<int>(i))->SetAsVariant(values[i]);
  }
  table.Post();
}

inline void AppendRows(vyn::TvynCustomMemTable& table, const std::vector<Row>& rows) {
  for (const Row& r : rows) AppendRow(table, r);
}

// Calls fn on every record from First to EOF (the cursor ends at EOF).
inline void ForEachRecord(vyn::TvynCustomMemTable& table, const std::function<void()>& fn) {
  table.First();
  while (!table.Eof()) {
    fn();
    table.Next();
  }
}

// The values of one column, in cursor order.
inline std::vector<rtl::Variant> Column(vyn::TvynCustomMemTable& table, rtl::StringView name) {
  std::vector<rtl::Variant> out;
  db::TField* field = table.FieldByName(name);
  ForEachRecord(table, [&] { out.push_back(field->AsVariant()); });
  return out;
}

// The column as UTF-8 text (AsString), "<null>" for a null value: readable in
// gtest failure output.
inline std::vector<std::string> ColumnText(vyn::TvynCustomMemTable& table, rtl::StringView name) {
  std::vector<std::string> out;
  db::TField* field = table.FieldByName(name);
  ForEachRecord(table, [&] {
    out.push_back(field->IsNull() ? std::string("<null>") : rtl::ToUtf8(field->AsString()));
  });
  return out;
}

// The column as integers (AsInteger); a null value reads as INT32_MIN.
inline std::vector<int> ColumnInts(vyn::TvynCustomMemTable& table, rtl::StringView name) {
  std::vector<int> out;
  db::TField* field = table.FieldByName(name);
  ForEachRecord(table, [&] { out.push_back(field->IsNull() ? INT32_MIN : field->AsInteger()); });
  return out;
}

// Runs fn and answers the UTF-8 message of the exception of type E it raised;
// fails the test (and answers "") when it raised nothing or something else.
template <class E>
std::string ErrorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception type: " << e.what();
    return {};
  }
  ADD_FAILURE() << "no exception raised";
  return {};
}

// Records and versions seen from the store.
// The number of records in r's version chain, r included.
inline int ChainLength(vyn::PvynRecord r) {
  int n = 0;
  for (; r != nullptr; r = r->PrevRecordVersion) ++n;
  return n;
}

// The 32-bit integer stored for field in record r (its null byte not consulted).
inline int StoredInt(vyn::TvynCustomMemTable& t, vyn::PvynRecord r, rtl::StringView field) {
  const uint8_t* slot = t.Common().GetFieldPointer(r, t.FieldByName(field));
  int32_t v;
  std::memcpy(&v, slot + 1, sizeof v);
  return v;
}

// A table "vynMemTable1" (not yet open) with an integer data field N and an
// integer calculated field TWICE that OnCalcFields sets to Calc(N) (left null
// for a null N).
struct CalculatedTable {
  std::unique_ptr<vyn::TvynMemTable> Table;
  db::TIntegerField* N = nullptr;
  db::TIntegerField* Twice = nullptr;
};
inline CalculatedTable MakeCalculatedTable(std::function<int(int)> Calc) {
  CalculatedTable c;
  c.Table = std::make_unique<vyn::TvynMemTable>(nullptr);
  c.Table->SetName(u"vynMemTable1");
  db::TIntegerField* n = new db::TIntegerField(c.Table.get());
  n->SetFieldName(u"N");
  n->SetDataSet(c.Table.get());
  db::TIntegerField* twice = new db::TIntegerField(c.Table.get());
  twice->SetFieldName(u"TWICE");
  twice->SetFieldKind(db::fkCalculated);
  twice->SetDataSet(c.Table.get());
  c.Table->OnCalcFields = [n, twice, Calc = std::move(Calc)](db::TDataSet*) {
    if (!n->IsNull()) twice->SetAsInteger(Calc(n->AsInteger()));
  };
  c.N = n;
  c.Twice = twice;
  return c;
}

}  // namespace memtest
