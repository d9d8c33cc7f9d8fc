// Test helpers for stream formats: save a table into bytes, load bytes into a
// table, and spell bytes as hex for readable failures.
//
//   auto t = memtest::MakeTable({{u"NAME", db::ftString, 20}});
//   vyn::TvynBinaryStreamFormat f;
//   std::vector<uint8_t> bytes = snaptest::Save(*t, f);
//   snaptest::Load(*other, f, bytes);
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../memtable/MemTableFixture.h"
#include "rtl/CodePage.h"
#include "rtl/Stream.h"
#include "rtl/ValueWriter.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace snaptest {

using Bytes = std::vector<uint8_t>;

inline Bytes Save(vyn::TvynCustomMemTable& table, vyn::TvynStreamFormatSteps& format) {
  rtl::TMemoryStream stream;
  table.SaveToStreamViaFormat(stream, &format);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

inline void Load(vyn::TvynCustomMemTable& table, vyn::TvynStreamFormatSteps& format,
                 const Bytes& bytes) {
  rtl::TBytesStream stream(bytes);
  table.LoadFromStreamViaFormat(stream, &format);
}

// The record list as the general path writes it: status, then per field the
// null marker and, for a non-null value, what Value(writer, field) writes.
template <typename WriteValue>
Bytes ModelRecords(vyn::TvynCustomMemTable& table, WriteValue Value) {
  rtl::TMemoryStream stream;
  {
    rtl::TValueWriter w(stream);
    memtest::ForEachRecord(table, [&] {
      w.WriteListBegin();
      w.WriteInteger(static_cast<int>(table.UpdateStatus()));
      for (int f = 0; f < table.Fields().Count(); ++f) {
        db::TField* field = table.Fields().Fields(f);
        w.WriteBoolean(field->IsNull());
        if (!field->IsNull()) Value(w, field);
      }
      w.WriteListEnd();
    });
    w.WriteListEnd();
    w.FlushBuffer();
  }
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// "54 50 46 30" style.
inline std::string Hex(const Bytes& bytes, size_t from = 0, size_t count = SIZE_MAX) {
  std::string out;
  char buf[4];
  for (size_t i = from; i < bytes.size() && i - from < count; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// Saves the table with a default binary format and expects the snapshot to
// end in `records` (a record list as ModelRecords makes it), byte for byte.
inline void ExpectSavedRecordList(vyn::TvynCustomMemTable& table, const Bytes& records) {
  vyn::TvynBinaryStreamFormat format;
  const Bytes bytes = Save(table, format);
  ASSERT_GT(bytes.size(), records.size());
  EXPECT_EQ(Hex(bytes, bytes.size() - records.size()), Hex(records));
}

// Parses "01 02 0A" (spaces and '|' ignored) into bytes.
inline Bytes FromHex(const std::string& text) {
  Bytes out;
  int nibbles = 0;
  uint8_t cur = 0;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    cur = static_cast<uint8_t>(cur * 16 + v);
    if (++nibbles == 2) {
      out.push_back(cur);
      nibbles = 0;
      cur = 0;
    }
  }
  return out;
}

// Does bytes contain needle?
inline bool Contains(const Bytes& bytes, const Bytes& needle) {
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// The phrase table of the application: DTYPE, DNO, PHRASE, PICT1.
inline std::unique_ptr<vyn::TvynMemTable> MakePhraseTable() {
  return memtest::MakeTable({{u"DTYPE", db::ftString, 20},
                             {u"DNO", db::ftString, 10},
                             {u"PHRASE", db::ftString, 30},
                             {u"PICT1", db::ftGraphic, 0}});
}

// Code page fixed for tests whose bytes depend on it.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }
};

}  // namespace snaptest
