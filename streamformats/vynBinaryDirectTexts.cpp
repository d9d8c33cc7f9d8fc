#include "streamformats/vynBinaryDirectTexts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "rtl/CodePage.h"
#include "rtl/Exception.h"
#include "rtl/TextBytes.h"
#include "rtl/ValueTags.h"

namespace vyn {

namespace {

// The value writer refuses a text whose UTF-8 form passes the 4-byte length.
void CheckUtf8Length(uint64_t bytes) {
  if (bytes > INT32_MAX) throw rtl::EWriteError(u"Text too long for the stream encoding");
}

// V as four bytes, low byte first.
void PutLE32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The head of a text written in its UTF-8 form of Length bytes (tag 0x14 when
// some byte is above 0x7F, else 0x06 or 0x0C), placed to end where Start's five
// bytes of room end, so that the form follows it; answers where the head begins.
uint8_t* PlaceUtf8Head(uint8_t* start, size_t length, bool has8bit) {
  if (has8bit) {
    start[0] = static_cast<uint8_t>(rtl::vaUTF8String);
    PutLE32(start + 1, static_cast<uint32_t>(length));
    return start;
  }
  if (length <= 255) {
    start[3] = static_cast<uint8_t>(rtl::vaString);
    start[4] = static_cast<uint8_t>(length);
    return start + 3;
  }
  start[0] = static_cast<uint8_t>(rtl::vaLString);
  PutLE32(start + 1, static_cast<uint32_t>(length));
  return start;
}

}  // namespace

void WriteAsciiText(rtl::TValueWriter& w, const uint8_t* text, size_t n) {
  if (n == 0) {
    // The empty text is a wide text of no units.
    const uint8_t empty[5] = {static_cast<uint8_t>(rtl::vaWString), 0, 0, 0, 0};
    w.Write(empty, 5);
    return;
  }
  if (n <= 255) {
    // Head and text in one piece: one call of the writer instead of two.
    uint8_t piece[2 + 255];
    piece[0] = static_cast<uint8_t>(rtl::vaString);
    piece[1] = static_cast<uint8_t>(n);
    std::memcpy(piece + 2, text, n);
    w.Write(piece, static_cast<int64_t>(n + 2));
    return;
  }
  CheckUtf8Length(n);
  uint8_t head[5];
  head[0] = static_cast<uint8_t>(rtl::vaLString);
  PutLE32(head + 1, static_cast<uint32_t>(n));
  w.Write(head, 5);
  w.Write(text, static_cast<int64_t>(n));
}

// The packed forms of TBytePage are read back as little-endian words.
static_assert(std::endian::native == std::endian::little);

template <typename Decode>
bool TvynTextWriter::BuildPage(TBytePage& page, Decode decode) {
  for (int b = 0; b < 256; ++b) {
    const rtl::String unit = decode(std::string(1, static_cast<char>(b)));
    if (unit.size() != 1 || (unit[0] >= 0xD800 && unit[0] <= 0xDFFF)) return false;
    const char16_t u = unit[0];
    page.Unit[b] = u;
    uint8_t out[4] = {0, 0, 0, 0};
    if (u < 0x80) {
      out[0] = static_cast<uint8_t>(u);
      out[3] = 1;
    } else if (u < 0x800) {
      out[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
      out[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
      out[3] = 2;
    } else {
      out[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
      out[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
      out[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
      out[3] = 3;
    }
    std::memcpy(&page.Utf8[b], out, 4);
  }
  return true;
}

TvynTextWriter::TvynTextWriter() {
  FBlobUsable = BuildPage(FBlob, [](const std::string& b) { return rtl::BlobBytesToText(b); });
  FAnsiUtf8 = rtl::AnsiCodePageIsUtf8();
  if (rtl::AnsiCodePageMaxCharSize() == 1)
    FAnsiSingleByte = BuildPage(FAnsi, [](const std::string& b) { return rtl::AnsiToString(b); });
  FAsciiPlain = rtl::AnsiMapsAsciiToItself();
}

uint8_t* TvynTextWriter::Scratch(size_t bytes) {
  if (FScratch.size() < bytes) FScratch.resize(bytes);
  return reinterpret_cast<uint8_t*>(FScratch.data());
}

void TvynTextWriter::WriteThroughPage(rtl::TValueWriter& w, const TBytePage& page,
                                      const uint8_t* bytes, size_t n) {
  // One pass writes the UTF-8 form behind room for its head (each byte's form
  // is stored 4 bytes at a time, its length byte last, so the next form or
  // the end of the room covers it); the wide form, when it turns out to be the
  // one, is written over it.
  constexpr size_t kHead = 5;
  uint8_t* const start = Scratch(kHead + 3 * n + 1);
  uint8_t* p = start + kHead;
  auto put = [&p, &page](uint8_t b) {
    const uint32_t form = page.Utf8[b];
    std::memcpy(p, &form, 4);
    p += form >> 24;
  };
  size_t at = 0;
  for (; at + 4 <= n; at += 4) {
    put(bytes[at]);
    put(bytes[at + 1]);
    put(bytes[at + 2]);
    put(bytes[at + 3]);
  }
  for (; at < n; ++at) put(bytes[at]);
  const uint64_t utf8 = static_cast<uint64_t>(p - (start + kHead));
  CheckUtf8Length(utf8);
  uint8_t* head = start;
  if (utf8 >= 2 * static_cast<uint64_t>(n)) {
    // Also the empty text: 12 00 00 00 00. 2n <= utf8 <= 3n bytes of room.
    start[0] = static_cast<uint8_t>(rtl::vaWString);
    PutLE32(start + 1, static_cast<uint32_t>(n));
    p = start + kHead;
    for (size_t i = 0; i < n; ++i) {
      const char16_t u = page.Unit[bytes[i]];
      *p++ = static_cast<uint8_t>(u & 0xFF);
      *p++ = static_cast<uint8_t>(u >> 8);
    }
  } else {
    // A form longer than the bytes has some byte above 0x7F.
    head = PlaceUtf8Head(start, utf8, utf8 != n);
  }
  w.Write(head, p - head);
}

void TvynTextWriter::WriteBlob(rtl::TValueWriter& w, const uint8_t* bytes, size_t n) {
  if (FBlobUsable) {
    WriteThroughPage(w, FBlob, bytes, n);
    return;
  }
  w.WriteString(rtl::BlobBytesToText(
      std::string_view(reinterpret_cast<const char*>(bytes), n)));
}

bool TvynTextWriter::WriteAnsi(rtl::TValueWriter& w, const uint8_t* bytes, size_t n) {
  // Under a UTF-8 page the one pass of WriteUtf8 also finds a 7-bit text.
  if (FAnsiUtf8) return WriteUtf8(w, bytes, n);
  if (FAsciiPlain && rtl::IsAsciiBytes(std::string_view(reinterpret_cast<const char*>(bytes), n))) {
    WriteAsciiText(w, bytes, n);
    return true;
  }
  if (FAnsiSingleByte) {
    WriteThroughPage(w, FAnsi, bytes, n);
    return true;
  }
  return false;
}

// A well-formed UTF-8 text decodes to the characters it encodes and encodes
// back to the same bytes. One pass checks it and counts its UTF-16 units
// (rtl::WellFormedUtf8Units); the wide form is the one written when the UTF-8
// form takes two bytes a unit or more, and only then is the text decoded.
// A text of as many units as bytes is 7-bit.
bool TvynTextWriter::WriteUtf8(rtl::TValueWriter& w, const uint8_t* bytes, size_t n) {
  const int64_t counted =
      rtl::WellFormedUtf8Units(std::string_view(reinterpret_cast<const char*>(bytes), n));
  if (counted < 0) return false;
  const size_t units = static_cast<size_t>(counted);
  if (units == n) {
    // Also the empty text.
    WriteAsciiText(w, bytes, n);
    return true;
  }
  CheckUtf8Length(n);
  constexpr size_t kHead = 5;
  if (n >= 2 * units) {
    uint8_t* const start = Scratch(kHead + 2 * units);
    start[0] = static_cast<uint8_t>(rtl::vaWString);
    PutLE32(start + 1, static_cast<uint32_t>(units));
    uint8_t* u = start + kHead;
    auto unit = [&u](char32_t c) {
      *u++ = static_cast<uint8_t>(c & 0xFF);
      *u++ = static_cast<uint8_t>(c >> 8);
    };
    for (size_t i = 0; i < n;) {
      const uint8_t b = bytes[i];
      auto next = [&](size_t k) { return static_cast<char32_t>(bytes[i + k] & 0x3F); };
      if (b < 0x80) {
        unit(b);
        i += 1;
      } else if (b < 0xE0) {
        unit((static_cast<char32_t>(b & 0x1F) << 6) | next(1));
        i += 2;
      } else if (b < 0xF0) {
        unit((static_cast<char32_t>(b & 0x0F) << 12) | (next(1) << 6) | next(2));
        i += 3;
      } else {
        const char32_t c = ((static_cast<char32_t>(b & 0x07) << 18) | (next(1) << 12) |
                            (next(2) << 6) | next(3)) - 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
        i += 4;
      }
    }
    w.Write(start, u - start);
    return true;
  }
  // The UTF-8 form as stored, its head and bytes in one piece.
  uint8_t* const text = Scratch(kHead + n);
  uint8_t* const head = PlaceUtf8Head(text, n, true);
  std::memcpy(text + kHead, bytes, n);
  w.Write(head, static_cast<int64_t>(text + kHead + n - head));
  return true;
}

void TvynTextWriter::WriteWide(rtl::TValueWriter& w, const uint8_t* bytes, size_t count,
                               size_t maxUnits) {
  // The units the text may have: whole ones, and a last odd byte.
  const size_t limit = std::min(maxUnits, count / 2 + (count & 1));
  auto unitAt = [bytes, count](size_t k) -> char16_t {
    const size_t at = 2 * k;
    const unsigned high = at + 1 < count ? bytes[at + 1] : 0u;
    return static_cast<char16_t>(bytes[at] | (high << 8));
  };
  constexpr size_t kHead = 5;
  // Every unit takes at most 3 bytes of UTF-8 (a pair takes 4 for 2 units),
  // and at most 2 of the wide form.
  uint8_t* const start = Scratch(kHead + 3 * limit);
  uint8_t* p = start + kHead;
  bool has8bit = false, unpaired = false;
  size_t n = 0;
  while (n < limit) {
    // Four 7-bit units at a time, none of them zero.
    if (limit - n >= 4 && 2 * n + 8 <= count) {
      uint64_t word;
      std::memcpy(&word, bytes + 2 * n, 8);
      constexpr uint64_t kLow = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
      if ((word & 0xFF80FF80FF80FF80ull) == 0 && ((word - kLow) & kHigh) == 0) {
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 16);
        p[2] = static_cast<uint8_t>(word >> 32);
        p[3] = static_cast<uint8_t>(word >> 48);
        p += 4;
        n += 4;
        continue;
      }
    }
    const char16_t c = unitAt(n);
    if (c == 0) break;
    ++n;
    if (c < 0x80) {
      *p++ = static_cast<uint8_t>(c);
      continue;
    }
    has8bit = true;
    if (c < 0x800) {
      *p++ = static_cast<uint8_t>(0xC0 | (c >> 6));
      *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && n < limit) {
      const char16_t low = unitAt(n);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ++n;
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (low - 0xDC00);
        *p++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        continue;
      }
    }
    // An unpaired surrogate counts as the three bytes of U+FFFD, as the
    // value writer's UTF-8 form has it; such a text is written wide anyway.
    if (c >= 0xD800 && c <= 0xDFFF) unpaired = true;
    *p++ = static_cast<uint8_t>(0xE0 | (c >> 12));
    *p++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
  }
  const uint64_t utf8 = static_cast<uint64_t>(p - (start + kHead));
  CheckUtf8Length(utf8);
  if (unpaired || utf8 >= 2 * static_cast<uint64_t>(n)) {
    // Also the empty text: 12 00 00 00 00. The units are the stored bytes,
    // but for an odd last byte, whose high half is the zero written here.
    start[0] = static_cast<uint8_t>(rtl::vaWString);
    PutLE32(start + 1, static_cast<uint32_t>(n));
    const size_t whole = std::min(2 * n, count);
    if (whole > 0) std::memcpy(start + kHead, bytes, whole);
    if (whole < 2 * n) start[kHead + whole] = 0;
    w.Write(start, static_cast<int64_t>(kHead + 2 * n));
    return;
  }
  uint8_t* const head = PlaceUtf8Head(start, utf8, has8bit);
  w.Write(head, p - head);
}

}  // namespace vyn
