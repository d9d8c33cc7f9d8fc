#include "app/TextChanges.h"

#include <cstring>
#include <string_view>
#include <typeinfo>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "rtl/CodePage.h"

namespace app {

namespace {

bool IsAscii(std::string_view s) {
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF,
// no cut sequence.
bool IsWellFormedUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { extra = 2; c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { extra = 3; c = b & 0x07; }
    else return false;
    if (i + static_cast<size_t>(extra) >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char t = p[i + static_cast<size_t>(k)];
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

}  // namespace

rtl::String TTextChanges::TextOf(const db::TField* field) {
  if (field == nullptr) return {};
  return field->IsBlob() ? field->AsString() : field->DisplayText();
}

TTextChanges::TTextChanges(const db::TField* field) : FField(field) {
  if (field == nullptr || typeid(*field) != typeid(db::TStringField) || field->OnGetText ||
      static_cast<const db::TStringField*>(field)->FixedChar() || field->DataSize() <= 0)
    return;
  FRaw = true;
  FSingleByte = rtl::AnsiCodePageMaxCharSize() == 1;
  FUtf8 = rtl::AnsiCodePageIsUtf8();
  std::string ascii;
  rtl::String units;
  for (int c = 1; c < 0x80; ++c) {
    ascii.push_back(static_cast<char>(c));
    units.push_back(static_cast<char16_t>(c));
  }
  FAsciiPlain = rtl::AnsiToString(ascii) == units;
  FBuffer.resize(static_cast<size_t>(field->DataSize()) + 1);
}

bool TTextChanges::BytesDecide(std::string_view current) {
  const bool ascii = IsAscii(current);
  const bool wellFormed = FUtf8 && (ascii || IsWellFormedUtf8(current));
  const bool decide = FSingleByte || (FAsciiPlain && ascii && FPreviousAscii) ||
                      (wellFormed && FPreviousWellFormed);
  FPreviousAscii = ascii;
  FPreviousWellFormed = wellFormed;
  return decide;
}

bool TTextChanges::Next() {
  if (!FRaw) {
    rtl::String text = TextOf(FField);
    if (text == FPreviousText) return false;
    FPreviousText = std::move(text);
    return true;
  }
  // The value as the string field reads it: up to Size bytes, up to the
  // first zero; a null value reads as the empty text.
  std::memset(FBuffer.data(), 0, FBuffer.size());
  size_t length = 0;
  if (FField->GetData(FBuffer.data()))
    length = strnlen(FBuffer.data(), static_cast<size_t>(FField->Size()));
  if (length == FPrevious.size() && std::memcmp(FBuffer.data(), FPrevious.data(), length) == 0)
    return false;
  const std::string_view current(FBuffer.data(), length);
  const bool changed =
      BytesDecide(current) || rtl::AnsiToString(FPrevious) != rtl::AnsiToString(current);
  FPrevious.assign(current);
  return changed;
}

}  // namespace app
