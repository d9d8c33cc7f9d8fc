#include "rtl/ValueWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "rtl/Exception.h"
#include "rtl/Extended.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

bool HasUnpairedSurrogate(StringView s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

TValueWriter::TValueWriter(TStream& stream, int bufferSize)
    : FStream(stream),
      FBuffer(static_cast<size_t>(std::max(bufferSize, kMinValueBufferSize))),
      FStreamPos(stream.Position()) {}

TValueWriter::~TValueWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // A destructor must not throw; callers that care call FlushBuffer first.
  }
}

void TValueWriter::FlushBuffer() {
  if (FBufPos == 0) return;
  const int64_t count = static_cast<int64_t>(FBufPos);
  // Empty the buffer before writing so that a failing stream does not make
  // the destructor try the same bytes again.
  FBufPos = 0;
  FStreamPos += count;
  FStream.WriteBuffer(FBuffer.data(), count);
}

void TValueWriter::WriteThrough(const void* data, int64_t count) {
  if (count <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const size_t size = FBuffer.size();
  if (static_cast<uint64_t>(count) >= size) {
    // Larger than the whole buffer: pass it straight through.
    FlushBuffer();
    FStreamPos += count;
    FStream.WriteBuffer(p, count);
    return;
  }
  size_t n = static_cast<size_t>(count);
  while (n > 0) {
    if (FBufPos == size) FlushBuffer();
    const size_t chunk = std::min(n, size - FBufPos);
    std::memcpy(FBuffer.data() + FBufPos, p, chunk);
    FBufPos += chunk;
    p += chunk;
    n -= chunk;
  }
}

void TValueWriter::WriteLE(uint64_t value, int bytes) {
  uint8_t b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  Write(b, bytes);
}

void TValueWriter::WriteSignature() { Write(kValueSignature, sizeof kValueSignature); }

void TValueWriter::WriteInteger(int64_t value) {
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteTag(vaInt8);
    WriteLE(static_cast<uint64_t>(value), 1);
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteTag(vaInt16);
    WriteLE(static_cast<uint64_t>(value), 2);
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteTag(vaInt32);
    WriteLE(static_cast<uint64_t>(value), 4);
  } else {
    // Outside 32 bits the platform's writer uses the 8-byte integer tag;
    // readers take it wherever a 64-bit integer or a real is expected.
    WriteTag(vaInt64);
    WriteLE(static_cast<uint64_t>(value), 8);
  }
}

void TValueWriter::WriteFloat(double value) {
  uint8_t bytes[kExtendedSize];
  DoubleToExtended80(value, bytes);
  WriteTag(vaExtended);
  Write(bytes, kExtendedSize);
}

void TValueWriter::WriteExtended(long double value) {
  uint8_t bytes[kExtendedSize];
  LongDoubleToExtended80(value, bytes);
  WriteTag(vaExtended);
  Write(bytes, kExtendedSize);
}

void TValueWriter::WriteString(StringView value) {
  // The rule compares the UTF-8 length with twice the UTF-16 length: wide
  // form whenever it is not longer than the UTF-8 one.
  const std::string utf8 = ToUtf8(value);
  const uint64_t units = value.size();
  // Lengths are 4-byte fields that readers take as signed.
  if (utf8.size() > INT32_MAX) throw EWriteError(u"Text too long for the stream encoding");
  // A text with an unpaired surrogate has no UTF-8 form (it would come back as
  // U+FFFD), so it always takes the wide form, which keeps every code unit.
  if (utf8.size() >= 2 * units || HasUnpairedSurrogate(value)) {
    WriteTag(vaWString);
    WriteLE(units, 4);
    for (char16_t c : value) WriteLE(c, 2);
    return;
  }
  const bool has8bit = std::any_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<uint8_t>(c) > 0x7F; });
  if (has8bit) {
    WriteTag(vaUTF8String);
    WriteLE(utf8.size(), 4);
  } else if (utf8.size() <= 255) {
    WriteTag(vaString);
    WriteLE(utf8.size(), 1);
  } else {
    WriteTag(vaLString);
    WriteLE(utf8.size(), 4);
  }
  Write(utf8.data(), static_cast<int64_t>(utf8.size()));
}

void TValueWriter::WriteBinary(const void* data, int64_t count) {
  if (count < 0 || count > INT32_MAX)
    throw EWriteError(u"Binary value too large for the stream encoding");
  WriteTag(vaBinary);
  WriteLE(static_cast<uint64_t>(count), 4);
  Write(data, count);
}

}  // namespace rtl
