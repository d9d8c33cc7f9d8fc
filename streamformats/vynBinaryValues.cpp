#include "streamformats/vynBinaryValues.h"

#include "rtl/CodePage.h"

namespace vyn {

rtl::String BlobBytesToStreamText(db::TFieldType type, std::string_view bytes) {
  if (type != db::ftWideMemo) return rtl::BlobBytesToText(bytes);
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
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

rtl::String PackBytes(const std::vector<uint8_t>& bytes) {
  rtl::String text((bytes.size() + 1) / 2, u'\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    text[i / 2] = static_cast<char16_t>(text[i / 2] | (bytes[i] << (8 * (i % 2))));
  return text;
}

std::vector<uint8_t> UnpackBytes(rtl::StringView text, int size) {
  size_t n = text.size() * 2;
  if (size >= 0 && static_cast<size_t>(size) < n) n = static_cast<size_t>(size);
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(text[i / 2] >> (8 * (i % 2)));
  return bytes;
}

}  // namespace vyn
