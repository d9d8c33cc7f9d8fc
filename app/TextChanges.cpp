/*
 * Tells, record by record, whether one field's text differs from the previous record's. The
 * constructor chooses the mode once: decoded texts kept in FPreviousText, or, for a plain string
 * field, raw stored bytes kept in FPrevious. Next compares the current value with the kept one and
 * replaces it. BytesDecide remembers whether the kept bytes were 7-bit or well-formed UTF-8.
 */
#include "app/TextChanges.h"

#include <cstring>
#include <string_view>
#include <typeinfo>

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "rtl/CodePage.h"
#include "rtl/TextBytes.h"

namespace app {


rtl::String TTextChanges::TextOf(const db::TField* field) {
  if (field == nullptr) return {};
  return field->IsBlob() ? field->AsString() : field->DisplayText();
}

// Any other field class, an OnGetText handler, fixed-char storage or a non-positive data size
// keeps the text comparison. The buffer holds one byte beyond DataSize, so a value that fills
// every byte is still followed by a zero.
TTextChanges::TTextChanges(const db::TField* field) : FField(field) {
  if (field == nullptr || typeid(*field) != typeid(db::TStringField) || field->OnGetText ||
      static_cast<const db::TStringField*>(field)->FixedChar() || field->DataSize() <= 0)
    return;
  FRaw = true;
  FSingleByte = rtl::AnsiCodePageMaxCharSize() == 1;
  FUtf8 = rtl::AnsiCodePageIsUtf8();
  FAsciiPlain = rtl::AnsiMapsAsciiToItself();
  FBuffer.resize(static_cast<size_t>(field->DataSize()) + 1);
}

bool TTextChanges::BytesDecide(std::string_view current) {
  const bool ascii = rtl::IsAsciiBytes(current);
  const bool wellFormed = FUtf8 && (ascii || rtl::IsWellFormedUtf8(current));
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
  // Equal bytes answer "unchanged" without decoding either value.
  if (length == FPrevious.size() && std::memcmp(FBuffer.data(), FPrevious.data(), length) == 0)
    return false;
  const std::string_view current(FBuffer.data(), length);
  // BytesDecide comes first, so it runs on every changed value and keeps its 7-bit and UTF-8 notes
  // current. Both values are decoded only when the bytes alone cannot decide.
  const bool changed =
      BytesDecide(current) || rtl::AnsiToString(FPrevious) != rtl::AnsiToString(current);
  FPrevious.assign(current);
  return changed;
}

}  // namespace app
