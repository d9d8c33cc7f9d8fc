// Number and Boolean fields: the integer family, large integers, floating point
// (double and 10-byte extended), BCD (Currency-valued and full TBcd) and Boolean.
#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/DBError.h"
#include "dataset/FieldClasses.h"
#include "rtl/Bcd.h"
#include "rtl/Currency.h"
#include "rtl/Extended.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/StrUtils.h"

namespace db {

namespace {

// In each message the first %s is the rejected text and the second the field's display name.
constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
constexpr const char* SBcdOverflow = "BCD overflow";

// memcpy reads and writes record-buffer bytes regardless of their alignment and without
// type-punning through casted pointers.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(T v, uint8_t* p) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

// ---------------------------------------------------------------- TNumericField ---

TNumericField::TNumericField(rtl::TComponent* owner) : TField(owner) { SetAlignment(taRightJustify); }

// Edit text uses EditFormat, falling back to DisplayFormat when EditFormat is empty; display text
// always uses DisplayFormat.
const String& TNumericField::TextFormat(bool displayText) const {
  return displayText || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
}

// ---------------------------------------------------------------- integers --------

TIntegerField::TIntegerField(rtl::TComponent* owner)
    : TIntegerField(owner, ftInteger, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max()) {}

// minRange and maxRange are the storage type's limits; CheckRange uses them unless MinValue or
// MaxValue is set.
TIntegerField::TIntegerField(rtl::TComponent* owner, TFieldType type, int64_t minRange,
                             int64_t maxRange)
    : TNumericField(owner), FMinRange(minRange), FMaxRange(maxRange) {
  SetDataType(type);
}

// The base layout is a 4-byte int32; Smallint, Word and LongWord override this pair with their own
// width and signedness.
int64_t TIntegerField::DecodeValue(const uint8_t* buffer) const { return Load<int32_t>(buffer); }
void TIntegerField::EncodeValue(int64_t value, uint8_t* buffer) const {
  Store(static_cast<int32_t>(value), buffer);
}

bool TIntegerField::GetValue(int64_t& value) const {
  // Eight zeroed bytes cover every width the decoders read; GetData returning false means the
  // field is null and value is left unchanged.
  uint8_t buf[8] = {};
  if (!GetData(buf)) return false;
  value = DecodeValue(buf);
  return true;
}

// MinValue and MaxValue both zero means no user range, so the type range applies. Example: a
// Smallint with both zero accepts -32768..32767; with MinValue 1 and MaxValue 10, storing 11
// raises RangeError.
void TIntegerField::CheckRange(int64_t value) const {
  int64_t lo = FMinRange, hi = FMaxRange;
  if (FMinValue != 0 || FMaxValue != 0) {
    lo = FMinValue;
    hi = FMaxValue;
  }
  if (value < lo || value > hi)
    RangeError(static_cast<double>(value), static_cast<double>(lo), static_cast<double>(hi));
}

void TIntegerField::SetValue64(int64_t v) {
  // The range check runs before EncodeValue narrows the value to the storage width.
  CheckRange(v);
  uint8_t buf[8] = {};
  EncodeValue(v, buf);
  SetData(buf);
}

// A null value gives empty text; with a format the integer goes through FormatFloat, otherwise it
// is written as plain decimal digits.
void TIntegerField::GetText(String& text, bool displayText) const {
  int64_t v;
  if (!GetValue(v)) { text.clear(); return; }
  const String& fmt = TextFormat(displayText);
  text = fmt.empty() ? rtl::IntToStr(v) : rtl::FormatFloat(fmt, static_cast<long double>(v));
}

String TIntegerField::GetAsString() const {
  int64_t v;
  return GetValue(v) ? rtl::IntToStr(v) : String();
}

// Empty text makes the field null; text that is not a 64-bit integer raises, and a parsed value
// still goes through the range check.
void TIntegerField::SetAsStringImpl(const String& v) {
  if (v.empty()) { Clear(); return; }
  int64_t n;
  if (!rtl::TryStrToInt64(v, n)) DatabaseErrorFmt(SInvalidIntegerValue, {v, DisplayName()});
  SetValue64(n);
}

// A null field reads as 0 because GetValue leaves v untouched; the value is narrowed to int32.
int32_t TIntegerField::GetAsInteger() const {
  int64_t v = 0;
  GetValue(v);
  return static_cast<int32_t>(v);
}
void TIntegerField::SetAsIntegerImpl(int32_t v) { SetValue64(v); }
int64_t TIntegerField::GetAsLargeInt() const {
  int64_t v = 0;
  GetValue(v);
  return v;
}
void TIntegerField::SetAsLargeIntImpl(int64_t v) { SetValue64(v); }
double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TIntegerField::SetAsFloatImpl(double v) {
  double r = std::nearbyint(v);  // the platform's Round: half to even
  if (!(r >= -9.2e18 && r <= 9.2e18)) RangeError(v, static_cast<double>(FMinRange), static_cast<double>(FMaxRange));
  SetValue64(static_cast<int64_t>(r));
}

// The variant always carries an int32 here; subclasses return a variant type matching their own
// storage.
rtl::Variant TIntegerField::GetAsVariant() const {
  int64_t v;
  if (!GetValue(v)) return rtl::Variant::Null();
  return rtl::Variant(static_cast<int32_t>(v));
}

void TIntegerField::SetVarValue(const rtl::Variant& v) { SetValue64(v.AsInt64()); }

// 2-byte signed storage, so the range is -32768..32767 and reads are sign-extended to int64.
TSmallintField::TSmallintField(rtl::TComponent* owner)
    : TIntegerField(owner, ftSmallint, -32768, 32767) {}
int64_t TSmallintField::DecodeValue(const uint8_t* b) const { return Load<int16_t>(b); }
void TSmallintField::EncodeValue(int64_t v, uint8_t* b) const { Store(static_cast<int16_t>(v), b); }
rtl::Variant TSmallintField::GetAsVariant() const {
  int64_t v;
  return GetValue(v) ? rtl::Variant(static_cast<short>(v)) : rtl::Variant::Null();
}

// 2-byte unsigned storage, so a stored 65535 decodes as 65535, not -1.
TWordField::TWordField(rtl::TComponent* owner) : TIntegerField(owner, ftWord, 0, 65535) {}
int64_t TWordField::DecodeValue(const uint8_t* b) const { return Load<uint16_t>(b); }
void TWordField::EncodeValue(int64_t v, uint8_t* b) const { Store(static_cast<uint16_t>(v), b); }
rtl::Variant TWordField::GetAsVariant() const {
  int64_t v;
  return GetValue(v) ? rtl::Variant(static_cast<unsigned short>(v)) : rtl::Variant::Null();
}

TShortintField::TShortintField(rtl::TComponent* owner) : TIntegerField(owner, ftShortint, -128, 127) {}
rtl::Variant TShortintField::GetAsVariant() const {
  int64_t v;
  return GetValue(v) ? rtl::Variant(static_cast<signed char>(v)) : rtl::Variant::Null();
}

TByteField::TByteField(rtl::TComponent* owner) : TIntegerField(owner, ftByte, 0, 255) {}
rtl::Variant TByteField::GetAsVariant() const {
  int64_t v;
  return GetValue(v) ? rtl::Variant(static_cast<unsigned char>(v)) : rtl::Variant::Null();
}

TAutoIncField::TAutoIncField(rtl::TComponent* owner)
    : TIntegerField(owner, ftAutoInc, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max()) {}

// The 0..4294967295 range fits the int64 used for checks, and decoding as uint32 keeps values
// above 2147483647 positive.
TLongWordField::TLongWordField(rtl::TComponent* owner)
    : TIntegerField(owner, ftLongWord, 0, std::numeric_limits<uint32_t>::max()) {}
int64_t TLongWordField::DecodeValue(const uint8_t* b) const { return Load<uint32_t>(b); }
void TLongWordField::EncodeValue(int64_t v, uint8_t* b) const { Store(static_cast<uint32_t>(v), b); }
rtl::Variant TLongWordField::GetAsVariant() const {
  int64_t v;
  return GetValue(v) ? rtl::Variant(static_cast<unsigned int>(v)) : rtl::Variant::Null();
}

// ---------------------------------------------------------------- TLargeintField --

TLargeintField::TLargeintField(rtl::TComponent* owner) : TNumericField(owner) { SetDataType(ftLargeint); }

// Reads all 8 bytes; a null field leaves value unchanged and returns false.
bool TLargeintField::GetValue(int64_t& value) const {
  uint8_t buf[8] = {};
  if (!GetData(buf)) return false;
  value = Load<int64_t>(buf);
  return true;
}

void TLargeintField::GetText(String& text, bool displayText) const {
  int64_t v;
  if (!GetValue(v)) { text.clear(); return; }
  const String& fmt = TextFormat(displayText);
  text = fmt.empty() ? rtl::IntToStr(v) : rtl::FormatFloat(fmt, static_cast<long double>(v));
}

String TLargeintField::GetAsString() const {
  int64_t v;
  return GetValue(v) ? rtl::IntToStr(v) : String();
}

void TLargeintField::SetAsStringImpl(const String& v) {
  if (v.empty()) { Clear(); return; }
  int64_t n;
  if (!rtl::TryStrToInt64(v, n)) DatabaseErrorFmt(SInvalidIntegerValue, {v, DisplayName()});
  SetAsLargeIntImpl(n);
}

int32_t TLargeintField::GetAsInteger() const { return static_cast<int32_t>(GetAsLargeInt()); }

int64_t TLargeintField::GetAsLargeInt() const {
  int64_t v = 0;
  GetValue(v);
  return v;
}

// With no user range any int64 is accepted, since the storage covers the whole type; the value is
// stored straight from v's bytes.
void TLargeintField::SetAsLargeIntImpl(int64_t v) {
  if ((FMinValue != 0 || FMaxValue != 0) && (v < FMinValue || v > FMaxValue))
    RangeError(static_cast<double>(v), static_cast<double>(FMinValue), static_cast<double>(FMaxValue));
  SetData(&v);
}

double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

// Same rounding and ±9.2e18 guard as the integer fields, so NaN or a huge double raises RangeError
// instead of reaching the cast.
void TLargeintField::SetAsFloatImpl(double v) {
  double r = std::nearbyint(v);
  if (!(r >= -9.2e18 && r <= 9.2e18)) RangeError(v, -9.2e18, 9.2e18);
  SetAsLargeIntImpl(static_cast<int64_t>(r));
}

rtl::Variant TLargeintField::GetAsVariant() const {
  int64_t v;
  return GetValue(v) ? rtl::Variant(static_cast<long long>(v)) : rtl::Variant::Null();
}

void TLargeintField::SetVarValue(const rtl::Variant& v) { SetAsLargeIntImpl(v.AsInt64()); }

// ---------------------------------------------------------------- floats ----------

TFloatField::TFloatField(rtl::TComponent* owner) : TFloatField(owner, ftFloat) {}

TFloatField::TFloatField(rtl::TComponent* owner, TFieldType type) : TNumericField(owner) {
  SetDataType(type);
}

// Clamped to 2..18 for Extended and 2..15 otherwise; SetPrecision(20) on a Float field gives 15,
// and SetPrecision(0) gives 2.
void TFloatField::SetPrecision(int v) {
  int maxDigits = DataType() == ftExtended ? 18 : 15;
  FPrecision = v < 2 ? 2 : (v > maxDigits ? maxDigits : v);
}

// The stored form is an 8-byte double; long double in the interface lets TExtendedField substitute
// its 10-byte form behind the same callers.
bool TFloatField::ReadDouble(long double& value) const {
  double d;
  if (!GetData(&d)) return false;
  value = d;
  return true;
}

void TFloatField::WriteDouble(long double value) {
  CheckRange(value);
  double d = static_cast<double>(value);
  SetData(&d);
}

// As with integers, MinValue and MaxValue both zero disable the check.
void TFloatField::CheckRange(long double value) const {
  if ((FMinValue != 0 || FMaxValue != 0) && (value < FMinValue || value > FMaxValue))
    RangeError(static_cast<double>(value), FMinValue, FMaxValue);
}

// A display or edit format wins; otherwise currency fields use currency style for display and
// fixed style for editing, with the locale's currency decimals, and other fields use general
// format at FPrecision significant digits.
void TFloatField::GetText(String& text, bool displayText) const {
  long double v;
  if (!ReadDouble(v)) { text.clear(); return; }
  const String& fmt = TextFormat(displayText);
  if (!fmt.empty()) {
    text = rtl::FormatFloat(fmt, v);
  } else if (FCurrency) {
    text = rtl::FloatToStrF(v, displayText ? rtl::ffCurrency : rtl::ffFixed, FPrecision,
                            rtl::FormatSettings().CurrencyDecimals);
  } else {
    text = rtl::FloatToStrF(v, rtl::ffGeneral, FPrecision, 0);
  }
}

// Unlike GetText, the string form ignores formats and precision.
String TFloatField::GetAsString() const {
  long double v;
  return ReadDouble(v) ? rtl::FloatToStr(v) : String();
}

// Parsing uses the current format settings, so the decimal separator follows the locale.
void TFloatField::SetAsStringImpl(const String& v) {
  if (v.empty()) { Clear(); return; }
  long double d;
  if (!rtl::TryStrToFloat(v, d, rtl::FormatSettings())) DatabaseErrorFmt(SInvalidFloatValue, {v, DisplayName()});
  WriteDouble(d);
}

double TFloatField::GetAsFloat() const {
  long double v = 0;
  ReadDouble(v);
  return static_cast<double>(v);
}

void TFloatField::SetAsFloatImpl(double v) { WriteDouble(v); }

// Rounds, then checks against int32 limits; a null field reads as 0.
int32_t TFloatField::GetAsInteger() const {
  double r = std::nearbyint(GetAsFloat());
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
    RangeError(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(r);
}

int64_t TFloatField::GetAsLargeInt() const {
  double r = std::nearbyint(GetAsFloat());
  if (!(r >= -9.2e18 && r <= 9.2e18)) RangeError(r, -9.2e18, 9.2e18);
  return static_cast<int64_t>(r);
}

// Currency values pass through double in both directions.
rtl::Currency TFloatField::GetAsCurrency() const { return rtl::FloatToCurr(GetAsFloat()); }
void TFloatField::SetAsCurrencyImpl(rtl::Currency v) { WriteDouble(rtl::CurrToLongDouble(v)); }

rtl::Variant TFloatField::GetAsVariant() const {
  long double v;
  return ReadDouble(v) ? rtl::Variant(static_cast<double>(v)) : rtl::Variant::Null();
}

void TFloatField::SetVarValue(const rtl::Variant& v) { WriteDouble(v.AsDouble()); }

// Same double storage as TFloatField; only the currency flag differs, which changes what GetText
// produces.
TCurrencyField::TCurrencyField(rtl::TComponent* owner) : TFloatField(owner, ftCurrency) {
  SetCurrency(true);
}

// 18 is the ceiling SetPrecision allows for ftExtended.
TExtendedField::TExtendedField(rtl::TComponent* owner) : TFloatField(owner, ftExtended) {
  SetPrecision(18);
}

// Ten bytes in the 80-bit extended layout, converted to and from long double.
bool TExtendedField::ReadDouble(long double& value) const {
  uint8_t buf[10];
  if (!GetData(buf)) return false;
  value = rtl::Extended80ToLongDouble(buf);
  return true;
}

// The range check comes before conversion, so an out-of-range value never reaches the buffer.
void TExtendedField::WriteDouble(long double value) {
  CheckRange(value);
  uint8_t buf[10];
  rtl::LongDoubleToExtended80(value, buf);
  SetData(buf);
}

long double TExtendedField::AsExtended() const {
  long double v = 0;
  ReadDouble(v);
  return v;
}

void TExtendedField::SetAsExtended(long double v) { WriteDouble(v); }

// ---------------------------------------------------------------- BCD -------------

TBCDField::TBCDField(rtl::TComponent* owner) : TBCDField(owner, ftBCD) {}

// Size 4 is the default and the largest CheckTypeSize accepts for this type.
TBCDField::TBCDField(rtl::TComponent* owner, TFieldType type) : TNumericField(owner) {
  SetDataType(type);
  SetSize(4);
}

void TBCDField::CheckTypeSize(int size) const {
  if (size < 0 || size > 4) DatabaseError("Invalid field size");
}

// Clamped to 0..64; 0 leaves WriteCurr to pick its own precision.
void TBCDField::SetPrecision(int v) { FPrecision = v < 0 ? 0 : (v > 64 ? 64 : v); }

// The record holds a TBcd; a stored value too large for Currency raises "BCD overflow".
bool TBCDField::ReadCurr(rtl::Currency& value) const {
  rtl::TBcd b{};
  if (!GetData(&b)) return false;
  if (!rtl::BCDToCurr(b, value)) DatabaseError(SBcdOverflow);
  return true;
}

// A user range applies only when MinValue or MaxValue is non-zero.
void TBCDField::WriteCurr(rtl::Currency value) {
  if ((FMinValue.Value != 0 || FMaxValue.Value != 0) && (value < FMinValue || value > FMaxValue))
    RangeError(rtl::CurrToFloat(value), rtl::CurrToFloat(FMinValue), rtl::CurrToFloat(FMaxValue));
  // Example: Precision 3 with Size 4 gives 5, Precision 10 with Size 4 stays 10, and Precision 0
  // uses 32.
  int precision = FPrecision > 0 ? std::max(FPrecision, Size() + 1) : 32;
  rtl::TBcd b{};
  if (!rtl::CurrToBCD(value, b, precision, Size())) DatabaseError(SBcdOverflow);
  SetData(&b);
}

// Same order as floats: an explicit format first, then currency or fixed style for currency
// fields, else plain CurrToStr.
void TBCDField::GetText(String& text, bool displayText) const {
  rtl::Currency c;
  if (!ReadCurr(c)) { text.clear(); return; }
  const String& fmt = TextFormat(displayText);
  if (!fmt.empty()) text = rtl::FormatFloat(fmt, rtl::CurrToLongDouble(c));
  else if (FCurrency)
    text = rtl::CurrToStrF(c, displayText ? rtl::ffCurrency : rtl::ffFixed,
                           rtl::FormatSettings().CurrencyDecimals);
  else text = rtl::CurrToStr(c);
}

String TBCDField::GetAsString() const {
  rtl::Currency c;
  return ReadCurr(c) ? rtl::CurrToStr(c) : String();
}

// Text is parsed into Currency first, so WriteCurr's range check and BCD encoding apply to it.
void TBCDField::SetAsStringImpl(const String& v) {
  if (v.empty()) { Clear(); return; }
  rtl::Currency c;
  if (!rtl::TryStrToCurr(v, c)) DatabaseErrorFmt(SInvalidFloatValue, {v, DisplayName()});
  WriteCurr(c);
}

int32_t TBCDField::GetAsInteger() const { return static_cast<int32_t>(GetAsLargeInt()); }
void TBCDField::SetAsIntegerImpl(int32_t v) { SetAsCurrencyImpl(rtl::IntToCurr(v)); }
// CurrRound turns the Currency into a whole number; GetAsInteger then narrows that to int32.
int64_t TBCDField::GetAsLargeInt() const { return rtl::CurrRound(GetAsCurrency()); }
void TBCDField::SetAsLargeIntImpl(int64_t v) { SetAsCurrencyImpl(rtl::IntToCurr(v)); }
double TBCDField::GetAsFloat() const { return rtl::CurrToFloat(GetAsCurrency()); }
void TBCDField::SetAsFloatImpl(double v) { SetAsCurrencyImpl(rtl::FloatToCurr(v)); }

// A null field reads as a zero Currency.
rtl::Currency TBCDField::GetAsCurrency() const {
  rtl::Currency c;
  return ReadCurr(c) ? c : rtl::Currency{};
}

void TBCDField::SetAsCurrencyImpl(rtl::Currency v) { WriteCurr(v); }

// Returns the stored TBcd as read, or BCD zero for a null field.
rtl::TBcd TBCDField::GetAsBCD() const {
  rtl::TBcd b{};
  if (!GetData(&b)) return rtl::IntegerToBcd(0);
  return b;
}

// Incoming BCD is converted to Currency first, so a value beyond Currency's range raises "BCD
// overflow".
void TBCDField::SetAsBCDImpl(const rtl::TBcd& v) {
  rtl::Currency c;
  if (!rtl::BCDToCurr(v, c)) DatabaseError(SBcdOverflow);
  WriteCurr(c);
}

rtl::Variant TBCDField::GetAsVariant() const {
  rtl::Currency c;
  return ReadCurr(c) ? rtl::Variant(c) : rtl::Variant::Null();
}

void TBCDField::SetVarValue(const rtl::Variant& v) { WriteCurr(v.AsCurrency()); }

// Size 8 and Precision 15 are the defaults here; CheckTypeSize allows sizes up to
// MaxFMTBcdFractionSize.
TFMTBCDField::TFMTBCDField(rtl::TComponent* owner) : TBCDField(owner, ftFMTBcd) {
  SetSize(8);
  SetPrecision(15);
}

void TFMTBCDField::CheckTypeSize(int size) const {
  if (size < 0 || size > rtl::MaxFMTBcdFractionSize) DatabaseError("Invalid field size");
}

// Plain text comes straight from the TBcd; only formatted text goes through double.
void TFMTBCDField::GetText(String& text, bool displayText) const {
  rtl::TBcd b{};
  if (!GetData(&b)) { text.clear(); return; }
  const String& fmt = TextFormat(displayText);
  text = fmt.empty() ? rtl::BcdToStr(b) : rtl::FormatFloat(fmt, rtl::BcdToDouble(b));
}

String TFMTBCDField::GetAsString() const {
  rtl::TBcd b{};
  return GetData(&b) ? rtl::BcdToStr(b) : String();
}

void TFMTBCDField::SetAsStringImpl(const String& v) {
  if (v.empty()) { Clear(); return; }
  rtl::TBcd b{};
  if (!rtl::TryStrToBcd(v, b)) DatabaseErrorFmt(SInvalidFloatValue, {v, DisplayName()});
  SetAsBCDImpl(b);
}

// A false result from NormalizeBcd for the field's precision and Size raises "BCD overflow"
// instead of storing.
void TFMTBCDField::SetAsBCDImpl(const rtl::TBcd& v) {
  rtl::TBcd out{};
  // Example: Precision 15 with Size 8 stays 15, Precision 5 with Size 8 becomes 9, and Precision 0
  // uses 64.
  int precision = Precision() > 0 ? std::max(Precision(), Size() + 1) : 64;
  if (!rtl::NormalizeBcd(v, out, precision, Size())) DatabaseError(SBcdOverflow);
  SetData(&out);
}

double TFMTBCDField::GetAsFloat() const {
  rtl::TBcd b{};
  return GetData(&b) ? rtl::BcdToDouble(b) : 0.0;
}

// Doubles go through DoubleToBcd and then the same normalization as every other write.
void TFMTBCDField::SetAsFloatImpl(double v) { SetAsBCDImpl(rtl::DoubleToBcd(v)); }

rtl::Variant TFMTBCDField::GetAsVariant() const {
  rtl::TBcd b{};
  return GetData(&b) ? rtl::Variant(b) : rtl::Variant::Null();
}

void TFMTBCDField::SetVarValue(const rtl::Variant& v) { SetAsBCDImpl(v.AsBcd()); }

// ---------------------------------------------------------------- TBooleanField ---

TBooleanField::TBooleanField(rtl::TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

// "Yes;No" gives True text "Yes" and False text "No"; text without ';' sets only the True text and
// leaves the False text empty; an empty value restores "True" and "False".
void TBooleanField::SetDisplayValues(const String& v) {
  FDisplayValues = v;
  if (v.empty()) {
    FTrueText = u"True";
    FFalseText = u"False";
    return;
  }
  size_t p = v.find(u';');
  FTrueText = v.substr(0, p);
  FFalseText = p == String::npos ? String() : v.substr(p + 1);
}

// The width is the longer of the two texts, e.g. 3 for "Yes;No".
int TBooleanField::DefaultDisplayWidth() const {
  return static_cast<int>(std::max(FTrueText.size(), FFalseText.size()));
}

// Stored as a 2-byte integer; null and 0 both read as false, any non-zero value as true.
bool TBooleanField::GetAsBoolean() const {
  int16_t v = 0;
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBooleanImpl(bool v) {
  int16_t b = v ? 1 : 0;
  SetData(&b);
}

String TBooleanField::GetAsString() const {
  int16_t v = 0;
  if (!GetData(&v)) return String();
  return v != 0 ? FTrueText : FFalseText;
}

// Input matches when it is a case-insensitive prefix of a non-empty text, trying the False text
// first; with the defaults "t" sets true and "F" sets false, and if both texts start with the
// input, false wins.
void TBooleanField::SetAsStringImpl(const String& v) {
  if (v.empty()) { Clear(); return; }
  auto matches = [&](const String& text) { return rtl::SameText(v, text.substr(0, v.size())) && !text.empty(); };
  if (matches(FFalseText)) SetAsBooleanImpl(false);
  else if (matches(FTrueText)) SetAsBooleanImpl(true);
  else DatabaseErrorFmt(SInvalidBoolValue, {v, DisplayName()});
}

// A null field gives a Null variant, whereas GetAsBoolean returns false.
rtl::Variant TBooleanField::GetAsVariant() const {
  int16_t v = 0;
  if (!GetData(&v)) return rtl::Variant::Null();
  return rtl::Variant(v != 0);
}

void TBooleanField::SetVarValue(const rtl::Variant& v) { SetAsBooleanImpl(v.AsBoolean()); }

}  // namespace db
