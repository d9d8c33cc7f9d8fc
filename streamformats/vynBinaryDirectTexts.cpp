#include "streamformats/vynBinaryDirectTexts.h"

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

}  // namespace

void WriteAsciiText(rtl::TValueWriter& w, const uint8_t* text, size_t n) {
  uint8_t head[5];
  size_t k = 0;
  if (n == 0) {
    // The empty text is a wide text of no units.
    const uint8_t empty[5] = {static_cast<uint8_t>(rtl::vaWString), 0, 0, 0, 0};
    w.Write(empty, 5);
    return;
  }
  if (n <= 255) {
    head[k++] = static_cast<uint8_t>(rtl::vaString);
    head[k++] = static_cast<uint8_t>(n);
  } else {
    CheckUtf8Length(n);
    head[k++] = static_cast<uint8_t>(rtl::vaLString);
    for (int i = 0; i < 4; ++i) head[k++] = static_cast<uint8_t>(n >> (8 * i));
  }
  w.Write(head, static_cast<int64_t>(k));
  w.Write(text, static_cast<int64_t>(n));
}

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
    page.Length[b] = out[3];
    out[3] = 0;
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
  // is stored 4 bytes at a time); the wide form, when it turns out to be the
  // one, is written over it.
  constexpr size_t kHead = 5;
  uint8_t* const start = Scratch(kHead + 3 * n + 1);
  uint8_t* p = start + kHead;
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(p, &page.Utf8[bytes[i]], 4);
    p += page.Length[bytes[i]];
  }
  const uint64_t utf8 = static_cast<uint64_t>(p - (start + kHead));
  CheckUtf8Length(utf8);
  uint8_t* head = start;
  auto le32 = [](uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  if (utf8 >= 2 * static_cast<uint64_t>(n)) {
    // Also the empty text: 12 00 00 00 00. 2n <= utf8 <= 3n bytes of room.
    start[0] = static_cast<uint8_t>(rtl::vaWString);
    le32(start + 1, static_cast<uint32_t>(n));
    p = start + kHead;
    for (size_t i = 0; i < n; ++i) {
      const char16_t u = page.Unit[bytes[i]];
      *p++ = static_cast<uint8_t>(u & 0xFF);
      *p++ = static_cast<uint8_t>(u >> 8);
    }
  } else if (utf8 != n) {
    // Some character took more than one byte, so some byte is above 0x7F.
    start[0] = static_cast<uint8_t>(rtl::vaUTF8String);
    le32(start + 1, static_cast<uint32_t>(utf8));
  } else if (n <= 255) {
    head = start + 3;
    head[0] = static_cast<uint8_t>(rtl::vaString);
    head[1] = static_cast<uint8_t>(n);
  } else {
    start[0] = static_cast<uint8_t>(rtl::vaLString);
    le32(start + 1, static_cast<uint32_t>(n));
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
  if (FAsciiPlain && rtl::IsAsciiBytes(std::string_view(reinterpret_cast<const char*>(bytes), n))) {
    WriteAsciiText(w, bytes, n);
    return true;
  }
  if (FAnsiSingleByte) {
    WriteThroughPage(w, FAnsi, bytes, n);
    return true;
  }
  if (FAnsiUtf8) return WriteUtf8(w, bytes, n);
  return false;
}

// A well-formed UTF-8 text decodes to the characters it encodes and encodes
// back to the same bytes, so only the wide form needs the units.
bool TvynTextWriter::WriteUtf8(rtl::TValueWriter& w, const uint8_t* bytes, size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), n);
  if (!rtl::IsWellFormedUtf8(text)) return false;
  const bool has8bit = !rtl::IsAsciiBytes(text);
  // One unit per character, two for a four-byte one.
  uint64_t units = 0;
  for (size_t i = 0; i < n; ++i)
    units += ((bytes[i] & 0xC0) != 0x80 ? 1 : 0) + (bytes[i] >= 0xF0 ? 1 : 0);
  CheckUtf8Length(n);
  const bool wide = n >= 2 * units;
  uint8_t* const start = Scratch(5 + (wide ? 2 * static_cast<size_t>(units) : 0));
  uint8_t* p = start;
  auto le32 = [&p](uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  };
  auto unit = [&p](char32_t u) {
    *p++ = static_cast<uint8_t>(u & 0xFF);
    *p++ = static_cast<uint8_t>(u >> 8);
  };
  if (!wide) {
    // The UTF-8 form as stored.
    if (has8bit) {
      *p++ = static_cast<uint8_t>(rtl::vaUTF8String);
      le32(static_cast<uint32_t>(n));
    } else if (n <= 255) {
      *p++ = static_cast<uint8_t>(rtl::vaString);
      *p++ = static_cast<uint8_t>(n);
    } else {
      *p++ = static_cast<uint8_t>(rtl::vaLString);
      le32(static_cast<uint32_t>(n));
    }
    w.Write(start, p - start);
    w.Write(bytes, static_cast<int64_t>(n));
    return true;
  }
  *p++ = static_cast<uint8_t>(rtl::vaWString);
  le32(static_cast<uint32_t>(units));
  for (size_t i = 0; i < n;) {
    const uint8_t b = bytes[i];
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (bytes[i + static_cast<size_t>(k)] & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  w.Write(start, p - start);
  return true;
}

}  // namespace vyn
