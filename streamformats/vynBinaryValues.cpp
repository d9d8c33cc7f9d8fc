/*
 * Converts field bytes to and from the UTF-16 text the binary snapshot carries for blobs and byte
 * fields. The writer uses BlobBytesToStreamText and PackBytes, and the reader uses
 * StreamTextToBlobBytes and UnpackBytes, so each pair must stay exact inverses.
 */
#include "streamformats/vynBinaryValues.h"

#include <algorithm>

#include "rtl/CodePage.h"
#include "rtl/Exception.h"

namespace vyn {

rtl::String BlobBytesToStreamText(db::TFieldType type, std::string_view bytes) {
  if (type != db::ftWideMemo) return rtl::BlobBytesToText(bytes);
  // An odd last byte has no partner and is dropped by size / 2.
  rtl::String text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return text;
}

std::string StreamTextToBlobBytes(db::TFieldType type, rtl::StringView text) {
  if (type != db::ftWideMemo) return rtl::BlobTextToBytes(text);
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    // Low byte first, matching the little-endian code units read back by BlobBytesToStreamText.
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

rtl::String PackBytes(db::TFieldType type, const uint8_t* bytes, size_t count) {
  // For ftVarBytes, the first code unit holds the length (at most 0xFFFF) and the data starts at
  // byte index 2. For example, {1, 2, 3} packs into three units: 3, 0x0201, 0x0003.
  const size_t head = type == db::ftVarBytes ? 2 : 0;
  if (head != 0) count = std::min<size_t>(count, 0xFFFF);
  rtl::String text((head + count + 1) / 2, u'\0');
  if (head != 0) text[0] = static_cast<char16_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t k = head + i;
    text[k / 2] = static_cast<char16_t>(text[k / 2] | (bytes[i] << (8 * (k % 2))));
  }
  return text;
}

std::vector<uint8_t> UnpackBytes(db::TFieldType type, rtl::StringView text, int size) {
  size_t head = 0, n = text.size() * 2;
  // An empty ftVarBytes text has no length unit and unpacks as zero bytes.
  if (type == db::ftVarBytes && !text.empty()) {
    head = 2;
    n = text[0];
    if (n > text.size() * 2 - head) throw rtl::EReadError(rtl::SInvalidPropertyValue);
  }
  // A negative size means no limit; otherwise at most size bytes are kept.
  if (size >= 0 && static_cast<size_t>(size) < n) n = static_cast<size_t>(size);
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t k = head + i;
    bytes[i] = static_cast<uint8_t>(text[k / 2] >> (8 * (k % 2)));
  }
  return bytes;
}

}  // namespace vyn
