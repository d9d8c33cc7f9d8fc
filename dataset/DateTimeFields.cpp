// Date and time fields. Native buffers: TDateField the day number of a time stamp
// (int32), TTimeField milliseconds since midnight (int32), TDateTimeField
// milliseconds since 0001-01-01 (double), TSQLTimeStampField a TSQLTimeStamp.
#include <cstring>

#include "dataset/DBError.h"
#include "dataset/FieldClasses.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

namespace db {

// ---------------------------------------------------------------- TDateTimeField --

TDateTimeField::TDateTimeField(rtl::TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(rtl::TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
}

// The native value is a double of milliseconds, turned into a time stamp and then into a
// TDateTime.
rtl::TDateTime TDateTimeField::Decode(const uint8_t* buffer) const {
  double msecs;
  std::memcpy(&msecs, buffer, sizeof msecs);
  return rtl::TimeStampToDateTime(rtl::MSecsToTimeStamp(msecs));
}

void TDateTimeField::Encode(rtl::TDateTime value, uint8_t* buffer) const {
  double msecs = rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(value));
  std::memcpy(buffer, &msecs, sizeof msecs);
}

bool TDateTimeField::GetValue(rtl::TDateTime& value) const {
  // 8 bytes hold the widest native form, the double; a false GetData means the field is null.
  uint8_t buf[8] = {};
  if (!GetData(buf)) return false;
  value = Decode(buf);
  return true;
}

// A null value gives empty text. Only display text uses DisplayFormat; otherwise ftDate uses the
// short date format, ftTime the long time format, and other types DateTimeToStr.
void TDateTimeField::GetText(String& text, bool displayText) const {
  rtl::TDateTime v;
  if (!GetValue(v)) { text.clear(); return; }
  const rtl::TFormatSettings& fs = rtl::FormatSettings();
  if (displayText && !FDisplayFormat.empty()) text = rtl::FormatDateTime(FDisplayFormat, v);
  else if (DataType() == ftDate) text = rtl::FormatDateTime(fs.ShortDateFormat, v);
  else if (DataType() == ftTime) text = rtl::FormatDateTime(fs.LongTimeFormat, v);
  else text = rtl::DateTimeToStr(v);
}

String TDateTimeField::GetAsString() const {
  String s;
  GetText(s, false);
  return s;
}

void TDateTimeField::SetAsStringImpl(const String& v) {
  // An empty string makes the field null instead of being parsed.
  if (v.empty()) { Clear(); return; }
  if (DataType() == ftDate) SetAsDateTimeImpl(rtl::StrToDate(v));
  else if (DataType() == ftTime) SetAsDateTimeImpl(rtl::StrToTime(v));
  else SetAsDateTimeImpl(rtl::StrToDateTime(v));
}

double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }

// A null field reads as 0.
rtl::TDateTime TDateTimeField::GetAsDateTime() const {
  rtl::TDateTime v = 0;
  GetValue(v);
  return v;
}

// The subclass's Encode picks the native form written to the record.
void TDateTimeField::SetAsDateTimeImpl(rtl::TDateTime v) {
  uint8_t buf[8] = {};
  Encode(v, buf);
  SetData(buf);
}

rtl::TSQLTimeStamp TDateTimeField::GetAsSQLTimeStamp() const {
  return rtl::DateTimeToSQLTimeStamp(GetAsDateTime());
}

void TDateTimeField::SetAsSQLTimeStampImpl(const rtl::TSQLTimeStamp& v) {
  SetAsDateTimeImpl(rtl::SQLTimeStampToDateTime(v));
}

rtl::Variant TDateTimeField::GetAsVariant() const {
  rtl::TDateTime v;
  // A null field gives a Null variant, not 0.
  return GetValue(v) ? rtl::Variant::Date(v) : rtl::Variant::Null();
}

void TDateTimeField::SetVarValue(const rtl::Variant& v) { SetAsDateTimeImpl(rtl::VarToDateTime(v)); }

TDateField::TDateField(rtl::TComponent* owner) : TDateTimeField(owner, ftDate) {}

rtl::TDateTime TDateField::Decode(const uint8_t* buffer) const {
  int32_t days;
  std::memcpy(&days, buffer, sizeof days);
  // The time stamp's braces hold the time part first, then the date, so only the day number is set
  // here.
  return rtl::TimeStampToDateTime(rtl::TTimeStamp{0, days});
}

void TDateField::Encode(rtl::TDateTime value, uint8_t* buffer) const {
  int32_t days = rtl::DateTimeToTimeStamp(value).Date;
  std::memcpy(buffer, &days, sizeof days);
}

TTimeField::TTimeField(rtl::TComponent* owner) : TDateTimeField(owner, ftTime) {}

rtl::TDateTime TTimeField::Decode(const uint8_t* buffer) const {
  int32_t msecs;
  std::memcpy(&msecs, buffer, sizeof msecs);
  // Milliseconds become the time part, paired with rtl::DateDelta as the date part.
  return rtl::TimeStampToDateTime(rtl::TTimeStamp{msecs, rtl::DateDelta});
}

void TTimeField::Encode(rtl::TDateTime value, uint8_t* buffer) const {
  // Only the millisecond time part is stored; the date is lost.
  int32_t msecs = rtl::DateTimeToTimeStamp(value).Time;
  std::memcpy(buffer, &msecs, sizeof msecs);
}

// ---------------------------------------------------------------- TSQLTimeStampField

TSQLTimeStampField::TSQLTimeStampField(rtl::TComponent* owner) : TField(owner) {
  SetDataType(ftTimeStamp);
}

void TSQLTimeStampField::SetFieldType(TFieldType t) {
  // Any other type is ignored, leaving the current one.
  if (t == ftTimeStamp || t == ftOraTimeStamp) SetDataType(t);
}

void TSQLTimeStampField::GetText(String& text, bool displayText) const {
  rtl::TSQLTimeStamp ts{};
  if (!GetData(&ts)) { text.clear(); return; }
  // A null value gives empty text; text that is not for display uses an empty format.
  text = rtl::SQLTimeStampToStr(displayText ? FDisplayFormat : String(), ts);
}

String TSQLTimeStampField::GetAsString() const {
  String s;
  GetText(s, false);
  return s;
}

void TSQLTimeStampField::SetAsStringImpl(const String& v) {
  if (v.empty()) { Clear(); return; }
  SetAsSQLTimeStampImpl(rtl::StrToSQLTimeStamp(v));
}

double TSQLTimeStampField::GetAsFloat() const { return GetAsDateTime(); }

rtl::TDateTime TSQLTimeStampField::GetAsDateTime() const {
  rtl::TSQLTimeStamp ts{};
  // A null field reads as 0.
  if (!GetData(&ts)) return 0;
  return rtl::SQLTimeStampToDateTime(ts);
}

void TSQLTimeStampField::SetAsDateTimeImpl(rtl::TDateTime v) {
  SetAsSQLTimeStampImpl(rtl::DateTimeToSQLTimeStamp(v));
}

rtl::TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() const {
  rtl::TSQLTimeStamp ts{};
  // A null field gives a value-initialized time stamp.
  if (!GetData(&ts)) return rtl::TSQLTimeStamp{};
  return ts;
}

void TSQLTimeStampField::SetAsSQLTimeStampImpl(const rtl::TSQLTimeStamp& v) { SetData(&v); }

rtl::Variant TSQLTimeStampField::GetAsVariant() const {
  rtl::TSQLTimeStamp ts{};
  return GetData(&ts) ? rtl::Variant(ts) : rtl::Variant::Null();
}

void TSQLTimeStampField::SetVarValue(const rtl::Variant& v) { SetAsSQLTimeStampImpl(v.AsSQLTimeStamp()); }

}  // namespace db
