// Date-time values: encoding, decoding, time stamps and text.
//
// TDateTime counts days since 30 December 1899; the fraction is the time of
// day and, for negative values, is read as a positive offset ("-1.25" is
// 29 December 1899 06:00). Valid dates run from 0001-01-01 to 9999-12-31.
// TTimeStamp counts days from 0001-01-01 (day 1) plus milliseconds of the day.
// TSQLTimeStamp is broken-down year..second plus milliseconds in Fractions.
// Text conversions take explicit TFormatSettings; overloads without them use
// the process-wide FormatSettings().
// Errors are EConvertError with the platform's texts.
#pragma once

#include <cstdint>

#include "rtl/FormatSettings.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTypes.h"

namespace rtl {

inline constexpr int32_t HoursPerDay = 24;
inline constexpr int32_t MinsPerDay = 24 * 60;
inline constexpr int32_t SecsPerDay = MinsPerDay * 60;
inline constexpr int32_t MSecsPerDay = SecsPerDay * 1000;
// TTimeStamp.Date of 30 December 1899 (TDateTime 0).
inline constexpr int32_t DateDelta = 693594;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Decoding rounds to the nearest millisecond first.
void DecodeDate(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime dt, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday

TDateTime Date();  // today, local time
TDateTime Time();  // the time of day, local time
TDateTime Now();
TDateTime DateOf(TDateTime dt);  // the date part (time 00:00)
TDateTime TimeOf(TDateTime dt);  // the time part (date 0)

TTimeStamp DateTimeToTimeStamp(TDateTime dt);
// EConvertError "'%d.%d' is not a valid timestamp" when Time is outside
// 0..86399999 or Date < 1.
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
// Milliseconds since the start of 0001-01-01 minus one day, i.e.
// Date * 86400000 + Time (the platform's count). Exact in a double.
double TimeStampToMSecs(const TTimeStamp& ts);
int64_t TimeStampToMSecsInt(const TTimeStamp& ts);
// EConvertError "'%d.%d' is not a valid timestamp" for negative or
// non-finite input.
TTimeStamp MSecsToTimeStamp(double msecs);

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime dt);
// An all-zero stamp gives 0; a stamp that does not encode raises
// EConvertError "Invalid SQL date/time values".
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts);
bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& ts, TDateTime& out);
// An empty format means "c" (short date, then long time when not midnight).
String SQLTimeStampToStr(StringView format, const TSQLTimeStamp& ts);
String SQLTimeStampToStr(StringView format, const TSQLTimeStamp& ts, const TFormatSettings& fs);
// Parses like StrToDateTime; EConvertError "Could not parse SQL TimeStamp string".
TSQLTimeStamp StrToSQLTimeStamp(StringView s);
TSQLTimeStamp StrToSQLTimeStamp(StringView s, const TFormatSettings& fs);
bool TryStrToSQLTimeStamp(StringView s, TSQLTimeStamp& out, const TFormatSettings& fs);

// Format specifiers: c d dd ddd dddd ddddd dddddd e ee g gg m mm mmm mmmm
// yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : 'text' "text".
// "m" right after an "h"/"hh" means minutes. An empty format means "c".
String FormatDateTime(StringView format, TDateTime dt);
String FormatDateTime(StringView format, TDateTime dt, const TFormatSettings& fs);
String DateToStr(TDateTime dt);
String DateToStr(TDateTime dt, const TFormatSettings& fs);
String TimeToStr(TDateTime dt);
String TimeToStr(TDateTime dt, const TFormatSettings& fs);
String DateTimeToStr(TDateTime dt);
String DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

// Parsing: the order of day, month and year comes from ShortDateFormat; the
// separator is DateSeparator; a missing year means the current year; a year of
// one or two digits is placed by TwoDigitYearCenturyWindow. Times are
// h[:n[:s[.z]]] with TimeSeparator, optionally with AM/PM (or the settings'
// TimeAMString/TimePMString) before or after. Blanks around parts are skipped.
bool TryStrToDate(StringView s, TDateTime& out, const TFormatSettings& fs);
bool TryStrToTime(StringView s, TDateTime& out, const TFormatSettings& fs);
bool TryStrToDateTime(StringView s, TDateTime& out, const TFormatSettings& fs);
bool TryStrToDate(StringView s, TDateTime& out);
bool TryStrToTime(StringView s, TDateTime& out);
bool TryStrToDateTime(StringView s, TDateTime& out);
// EConvertError "'%s' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(StringView s);
TDateTime StrToDate(StringView s, const TFormatSettings& fs);
TDateTime StrToTime(StringView s);
TDateTime StrToTime(StringView s, const TFormatSettings& fs);
TDateTime StrToDateTime(StringView s);
TDateTime StrToDateTime(StringView s, const TFormatSettings& fs);
TDateTime StrToDateDef(StringView s, TDateTime def);
TDateTime StrToDateDef(StringView s, TDateTime def, const TFormatSettings& fs);
TDateTime StrToTimeDef(StringView s, TDateTime def);
TDateTime StrToTimeDef(StringView s, TDateTime def, const TFormatSettings& fs);
TDateTime StrToDateTimeDef(StringView s, TDateTime def);
TDateTime StrToDateTimeDef(StringView s, TDateTime def, const TFormatSettings& fs);

}  // namespace rtl
