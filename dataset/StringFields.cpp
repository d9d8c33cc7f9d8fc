// Text fields: 8-bit ANSI strings (TStringField, TGuidField) and UTF-16 strings
// (TWideStringField). Values are cut to Size (bytes, respectively characters)
// without an error; a cut never splits a multi-byte or surrogate-pair character.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "dataset/DBError.h"
#include "dataset/FieldClasses.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/FloatText.h"
#include "rtl/StrUtils.h"

namespace db {

namespace {

// A zero-filled value buffer of n elements: in place for the usual field sizes
// (a value is set for every field of every posted record), on the heap beyond.
template <class T>
class TValueBuffer {
 public:
  // Only the first n inline elements are zeroed; above kInline the vector holds all n zeros and
  // FData is pointed at it.
  explicit TValueBuffer(size_t n) {
    if (n > kInline) {
      FHeap.assign(n, T{});
      FData = FHeap.data();
    } else {
      std::fill_n(FInline, n, T{});
    }
  }
  T* data() { return FData; }

 private:
  // 512 bytes in place: 512 chars or 256 char16_t, so a 20-character string field stays off the
  // heap.
  static constexpr size_t kInline = 512 / sizeof(T);
  T FInline[kInline];
  std::vector<T> FHeap;
  T* FData = FInline;
};

// Only the first character counts: "Yes" and "true" are true, while "1", "no" and an empty text
// are false.
bool TextIsTrue(const String& s) {
  return !s.empty() && (s[0] == u'T' || s[0] == u't' || s[0] == u'Y' || s[0] == u'y');
}

// Only U+0020 is removed; tabs and other blanks stay.
String TrimTrailingBlanks(String s) {
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

}  // namespace

// ---------------------------------------------------------------- TStringField ----

TStringField::TStringField(rtl::TComponent* owner) : TStringField(owner, ftString, 20) {}

TStringField::TStringField(rtl::TComponent* owner, TFieldType type, int size) : TField(owner) {
  SetDataType(type);
  SetSize(size);
  SetTransliterate(true);
}

// Only ftString, ftFixedChar and ftOraInterval are taken; any other type is ignored, and
// ftOraInterval leaves FFixedChar as it was.
void TStringField::SetFieldType(TFieldType t) {
  if (t == ftString || t == ftFixedChar) {
    SetDataType(t);
    FFixedChar = t == ftFixedChar;
  } else if (t == ftOraInterval) {
    SetDataType(t);
  }
}

// The flag is always stored, but the data type switches only between ftString and ftFixedChar, so
// an ftGuid or ftOraInterval field keeps its type and only gains the trimming on read.
void TStringField::SetFixedChar(bool v) {
  FFixedChar = v;
  if (DataType() == ftString || DataType() == ftFixedChar) SetDataType(v ? ftFixedChar : ftString);
}

void TStringField::CheckTypeSize(int size) const {
  if (size < 0) DatabaseError("Invalid field size");
}

bool TStringField::GetValue(rtl::AnsiString& value) const {
  // One zero byte past DataSize guarantees a terminator; strnlen also stops at Size, so with Size
  // 20 and data "abc" followed by zeros the value is "abc".
  std::vector<char> buf(static_cast<size_t>(DataSize()) + 1, '\0');
  if (!GetData(buf.data())) return false;
  value.assign(buf.data(), strnlen(buf.data(), static_cast<size_t>(Size())));
  // Fixed-width values come back without their trailing blanks: "AB   " reads as "AB".
  if (FFixedChar)
    while (!value.empty() && value.back() == ' ') value.pop_back();
  return true;
}

String TStringField::GetAsString() const {
  rtl::AnsiString a;
  return GetValue(a) ? rtl::AnsiToString(a) : String();
}

rtl::AnsiString TStringField::GetAsAnsiString() const {
  rtl::AnsiString a;
  return GetValue(a) ? a : rtl::AnsiString();
}

void TStringField::SetAsAnsiStringImpl(const rtl::AnsiString& v) {
  const size_t size = static_cast<size_t>(Size());
  // A text that fits needs no cut (and no copy of it).
  rtl::AnsiString cut;
  // value views either v or cut, and cut is declared first so the view never outlives its storage.
  std::string_view value = v;
  if (v.size() > size) {
    cut = rtl::CutToByteSize(v, size);
    value = cut;
  }
  // The rest of the zero-filled buffer pads the stored value with zeros: with Size 5, "abcdefg" is
  // stored as "abcde", and "ab" as "ab" followed by zeros.
  TValueBuffer<char> buf(static_cast<size_t>(DataSize()));
  std::memcpy(buf.data(), value.data(), value.size());
  SetData(buf.data());
}

void TStringField::SetAsStringImpl(const String& v) {
  // The UTF-16 text is converted to ANSI and cut to Size bytes in one step before being stored.
  SetAsAnsiStringImpl(rtl::StringToAnsiCut(v, static_cast<size_t>(Size())));
}

// Numeric, date and boolean access all go through the text value, converting in both directions.
int32_t TStringField::GetAsInteger() const { return rtl::StrToInt(GetAsString()); }
void TStringField::SetAsIntegerImpl(int32_t v) { SetAsStringImpl(rtl::IntToStr(v)); }
int64_t TStringField::GetAsLargeInt() const { return rtl::StrToInt64(GetAsString()); }
void TStringField::SetAsLargeIntImpl(int64_t v) { SetAsStringImpl(rtl::IntToStr(v)); }
double TStringField::GetAsFloat() const { return rtl::StrToFloat(GetAsString()); }
void TStringField::SetAsFloatImpl(double v) { SetAsStringImpl(rtl::FloatToStr(v)); }
bool TStringField::GetAsBoolean() const { return TextIsTrue(GetAsString()); }
// Booleans are stored as the text T or F, which TextIsTrue reads back.
void TStringField::SetAsBooleanImpl(bool v) { SetAsStringImpl(v ? u"T" : u"F"); }
rtl::TDateTime TStringField::GetAsDateTime() const { return rtl::StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeImpl(rtl::TDateTime v) { SetAsStringImpl(rtl::DateTimeToStr(v)); }

rtl::Variant TStringField::GetAsVariant() const {
  rtl::AnsiString a;
  // GetValue fails when GetData reports no value, which reads as Null.
  if (!GetValue(a)) return rtl::Variant::Null();
  return rtl::Variant(rtl::AnsiToString(a));
}

void TStringField::SetVarValue(const rtl::Variant& v) {
  // ANSI variants are stored as their raw bytes, skipping the round trip through UTF-16; every
  // other variant kind is converted with VarToStr.
  if (v.VarType() == rtl::varString) SetAsAnsiStringImpl(v.RawAnsiString());
  else SetAsStringImpl(rtl::VarToStr(v));
}

// ---------------------------------------------------------------- TGuidField ------

TGuidField::TGuidField(rtl::TComponent* owner) : TStringField(owner, ftGuid, 38) {}

void TGuidField::CheckTypeSize(int size) const {
  // A GUID field accepts no size but 38, the size its constructor sets.
  if (size != 38) DatabaseError("Invalid field size");
}

// ---------------------------------------------------------------- TWideStringField

TWideStringField::TWideStringField(rtl::TComponent* owner) : TField(owner) {
  SetDataType(ftWideString);
  SetSize(20);
}

void TWideStringField::SetFieldType(TFieldType t) {
  // Only the two wide types are accepted; any other type is ignored.
  if (t == ftWideString || t == ftFixedWideChar) SetDataType(t);
}

void TWideStringField::CheckTypeSize(int size) const {
  if (size < 0) DatabaseError("Invalid field size");
}

bool TWideStringField::GetValue(String& value) const {
  // Two spare zero units follow Size; the scan below stops at Size or at the first zero unit.
  std::vector<char16_t> buf(static_cast<size_t>(Size()) + 2, u'\0');
  if (!GetData(buf.data())) return false;
  size_t n = 0;
  while (n < static_cast<size_t>(Size()) && buf[n] != u'\0') ++n;
  value.assign(buf.data(), n);
  if (FixedChar()) value = TrimTrailingBlanks(std::move(value));
  return true;
}

String TWideStringField::GetAsString() const {
  String s;
  return GetValue(s) ? s : String();
}

void TWideStringField::SetAsStringImpl(const String& v) {
  // With Size 3 and the text "ab" followed by a surrogate pair (four units), n is 3 and unit 2 is
  // a high surrogate, so n drops to 2 and "ab" is stored. The check applies only when the text is
  // actually cut.
  size_t n = std::min(v.size(), static_cast<size_t>(Size()));
  // Never keep half of a surrogate pair.
  if (n > 0 && n < v.size() && v[n - 1] >= 0xD800 && v[n - 1] <= 0xDBFF) --n;
  // Size + 1 zeroed units leave a zero after the n copied units and pad the rest.
  TValueBuffer<char16_t> buf(static_cast<size_t>(Size()) + 1);
  std::memcpy(buf.data(), v.data(), n * sizeof(char16_t));
  SetData(buf.data());
}

int32_t TWideStringField::GetAsInteger() const { return rtl::StrToInt(GetAsString()); }
void TWideStringField::SetAsIntegerImpl(int32_t v) { SetAsStringImpl(rtl::IntToStr(v)); }
int64_t TWideStringField::GetAsLargeInt() const { return rtl::StrToInt64(GetAsString()); }
void TWideStringField::SetAsLargeIntImpl(int64_t v) { SetAsStringImpl(rtl::IntToStr(v)); }
double TWideStringField::GetAsFloat() const { return rtl::StrToFloat(GetAsString()); }
void TWideStringField::SetAsFloatImpl(double v) { SetAsStringImpl(rtl::FloatToStr(v)); }
bool TWideStringField::GetAsBoolean() const { return TextIsTrue(GetAsString()); }
void TWideStringField::SetAsBooleanImpl(bool v) { SetAsStringImpl(v ? u"T" : u"F"); }
rtl::TDateTime TWideStringField::GetAsDateTime() const { return rtl::StrToDateTime(GetAsString()); }
void TWideStringField::SetAsDateTimeImpl(rtl::TDateTime v) { SetAsStringImpl(rtl::DateTimeToStr(v)); }

rtl::Variant TWideStringField::GetAsVariant() const {
  String s;
  if (!GetValue(s)) return rtl::Variant::Null();
  return rtl::Variant(std::move(s));
}

// Every variant, ANSI ones included, is converted through VarToStr.
void TWideStringField::SetVarValue(const rtl::Variant& v) { SetAsStringImpl(rtl::VarToStr(v)); }

}  // namespace db
