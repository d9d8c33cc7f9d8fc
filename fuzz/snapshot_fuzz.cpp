// Fuzzes the binary snapshot reader: any input must load or raise one of the
// engine's exceptions, never crash, hang or leak. The first byte picks the load
// flags and the target table; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"
#include "rtl/Exception.h"
#include "rtl/Stream.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rtl::SetAnsiCodePage("windows-1252");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  vyn::TvynMemTable table(nullptr);
  table.SetName(u"vynMemTable1");
  if (mode & 1) {
    // A table with a structure of its own, open and holding a record.
    table.FieldDefs().Add(u"S", db::ftString, 8);
    table.FieldDefs().Add(u"N", db::ftInteger);
    table.FieldDefs().Add(u"B", db::ftBlob);
    table.Open();
    table.Append();
    table.Fields().Fields(0)->SetAsString(u"x");
    table.Post();
  }
  vyn::TvynBinaryStreamFormat format;
  if (mode & 2) format.SetsfDef({vyn::sfSaveDef});
  if (mode & 4) format.SetsfDataTypeHeader({});
  if (mode & 8) format.SetsfDisplayWidth({vyn::sfLoadDetermineWidth});
  if (mode & 16) table.SetLoadLimit(3);
  rtl::TBytesStream stream(std::vector<uint8_t>(data + 1, data + size));
  try {
    table.LoadFromStreamViaFormat(stream, &format);
    // What loaded must be readable and savable.
    rtl::TMemoryStream out;
    if (table.Active()) table.SaveToStreamViaFormat(out, &format);
  } catch (const rtl::Exception&) {
    // The engine's errors are the expected answer to bad input; anything else
    // (std::bad_alloc, std::length_error ...) escapes and stops the fuzzer.
  }
  return 0;
}
