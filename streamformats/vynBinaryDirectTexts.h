// Texts of the binary snapshot written straight from stored bytes.
//
// The field objects turn a stored 8-bit text (ftString) or a blob's bytes into a
// UTF-16 text, and the value writer turns that text into UTF-8 to choose its
// tag (rtl/ValueWriter.h). Both steps allocate and walk every character, for
// every value. TvynTextWriter writes the same bytes from the stored bytes:
//   - blob bytes: each byte is one character of the blob page
//     (rtl::BlobBytesToText), so a 256-entry table of the byte's UTF-16 unit and
//     UTF-8 form decides the tag and gives the bytes;
//   - ANSI texts: 7-bit texts are copied when the page maps 7-bit bytes to
//     themselves; a single-byte page goes through its 256-entry table like a
//     blob; under a UTF-8 page, a text that is well-formed UTF-8 is its own UTF-8
//     form (decoded to UTF-16 only when the wide form is the one written). A
//     text the writer cannot vouch for (ill-formed UTF-8, a double-byte page)
//     is refused, and the caller writes it through the field object.
// The tables are read from rtl's own conversions of each byte when the writer
// is made, so they follow whatever page is current then (one save).
//
// Not thread-safe: one writer per save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/ValueWriter.h"

namespace vyn {

class TvynTextWriter {
 public:
  TvynTextWriter();

  // Writes what WriteString(rtl::BlobBytesToText(bytes)) writes.
  void WriteBlob(rtl::TValueWriter& Writer, const uint8_t* Bytes, size_t Count);
  // Writes what WriteString(rtl::AnsiToString(bytes)) writes, or returns false
  // (nothing written) when this text must go through the field object.
  bool WriteAnsi(rtl::TValueWriter& Writer, const uint8_t* Bytes, size_t Count);
  // Writes what WriteString(text) writes, text being what a wide string field
  // of MaxUnits units reads from these stored bytes: the UTF-16LE units before
  // the first zero unit, at most MaxUnits of them (an odd last byte is the low
  // half of a unit whose high half is zero). One pass encodes the UTF-8 form
  // and decides the tag; the wide form is written over it when it wins.
  void WriteWide(rtl::TValueWriter& Writer, const uint8_t* Bytes, size_t Count, size_t MaxUnits);

 private:
  // One single-byte page: each byte's UTF-16 unit, and its UTF-8 form (1 to 3
  // bytes, in memory order) with the form's length in the fourth byte, so that
  // one load gives both.
  struct TBytePage {
    char16_t Unit[256];
    uint32_t Utf8[256];
  };
  // False when a byte does not decode to exactly one unit outside the surrogates.
  template <typename Decode>
  static bool BuildPage(TBytePage& Page, Decode decode);
  void WriteThroughPage(rtl::TValueWriter& Writer, const TBytePage& Page, const uint8_t* Bytes,
                        size_t Count);
  bool WriteUtf8(rtl::TValueWriter& Writer, const uint8_t* Bytes, size_t Count);
  // At least Bytes of scratch space.
  uint8_t* Scratch(size_t Bytes);

  TBytePage FBlob;
  TBytePage FAnsi;
  bool FBlobUsable = false;
  bool FAnsiSingleByte = false;  // FAnsi holds the ANSI page
  bool FAnsiUtf8 = false;
  bool FAsciiPlain = false;      // 7-bit bytes are the same characters in the ANSI page
  std::string FScratch;  // grows only
};

// The tagged text of 7-bit bytes (tags 0x06/0x0C; the empty text is 12 00 00 00 00).
void WriteAsciiText(rtl::TValueWriter& Writer, const uint8_t* Text, size_t Count);

}  // namespace vyn
