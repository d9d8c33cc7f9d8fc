// Date-time encoding, decoding and time stamps (see DateTime.h).
// Text formatting and parsing live in DateTimeFormat.cpp.
#include "rtl/DateTime.h"

#include <time.h>

#include <cmath>

#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

// Month lengths of a common year; DaysInMonth adds the leap day to February.
const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// TTimeStamp.Date (0001-01-01 is 1) of a valid date.
int32_t DayNumber(int year, int month, int day) {
  // Counts the day within its year, then adds 365 days plus the Gregorian leap days for each
  // earlier year. Example: 1899-12-30 gives 30 + 334 (January to November) = 364, plus 1898 * 365
  // + 474 - 18 + 4 = 693230, total 693594, which is DateDelta.
  int32_t days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  const int32_t y = year - 1;
  return days + y * 365 + y / 4 - y / 100 + y / 400;
}

// REQUIRES: dayNumber >= 1.
void DayNumberToDate(int32_t dayNumber, uint16_t& year, uint16_t& month, uint16_t& day) {
  // Peels off 400-year cycles of 146097 days, then 100-year blocks of 36524, 4-year groups of 1461
  // and years of 365, then walks the months. Example: 693594 gives 4 cycles (1601), 2 centuries
  // (1801), 24 groups (1897), 2 years (1899) and 363 days left, which the month walk turns into 30
  // December.
  int32_t t = dayNumber - 1;
  int32_t y = 1;
  y += (t / 146097) * 400;
  t %= 146097;
  int32_t y100 = t / 36524;
  t %= 36524;
  // A quotient of 4 happens only on the last day of a 400-year cycle; that day belongs to the
  // fourth century block, whose final year is leap, so folding it back keeps it as 31 December.
  if (y100 == 4) { y100 = 3; t += 36524; }
  y += y100 * 100;
  y += (t / 1461) * 4;
  t %= 1461;
  int32_t y1 = t / 365;
  t %= 365;
  // Likewise the last day of a 4-year group is day 365 of its third year, which is leap.
  if (y1 == 4) { y1 = 3; t += 365; }
  y += y1;
  int m = 1;
  for (;;) {
    const int dim = DaysInMonth(y, m);
    if (t < dim) break;
    t -= dim;
    ++m;
  }
  year = static_cast<uint16_t>(y);
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(t + 1);
}

String TimeStampText(const TTimeStamp& ts) {
  return u"'" + FromUtf8(std::to_string(ts.Time)) + u"." + FromUtf8(std::to_string(ts.Date)) +
         u"' is not a valid timestamp";
}

void ValidateTimeStamp(const TTimeStamp& ts) {
  if (ts.Time < 0 || ts.Time >= MSecsPerDay || ts.Date <= 0) throw EConvertError(TimeStampText(ts));
}

// Milliseconds of the local wall clock, split into date-time parts.
TDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  // localtime_r applies the local time zone to the seconds; the milliseconds come from the
  // nanosecond part.
  localtime_r(&now.tv_sec, &parts);
  TDateTime d = 0, t = 0;
  TryEncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, d);
  // A leap second (tm_sec 60) is clamped to 59 so the time still encodes; if either encode fails,
  // its part stays 0.
  TryEncodeTime(parts.tm_hour, parts.tm_min, parts.tm_sec > 59 ? 59 : parts.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000), t);
  return d + t;  // dates after 1899 are positive, so adding the time is right
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  // Example: 1900-01-01 is day 693596, giving TDateTime 2.
  out = static_cast<TDateTime>(DayNumber(year, month, day) - DateDelta);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
    return false;
  // Example: 06:00:00.000 is 21600000 ms, a quarter of 86400000, so 0.25.
  out = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

void DecodeDate(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day) {
  const TTimeStamp ts = DateTimeToTimeStamp(dt);
  // Out-of-range dates report year, month and day 0; DateTimeWriter treats month 0 as an error.
  if (ts.Date <= 0 || ts.Date > DayNumber(9999, 12, 31)) {
    year = month = day = 0;
    return;
  }
  DayNumberToDate(ts.Date, year, month, day);
}

void DecodeTime(TDateTime dt, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
  // The stamp's Time is never negative, so the parts stay in range; 0.75 gives 64800000 ms, hour
  // 18.
  int32_t t = DateTimeToTimeStamp(dt).Time;
  msec = static_cast<uint16_t>(t % 1000);
  t /= 1000;
  sec = static_cast<uint16_t>(t % 60);
  t /= 60;
  min = static_cast<uint16_t>(t % 60);
  hour = static_cast<uint16_t>(t / 60);
}

int DayOfWeek(TDateTime dt) {
  // Day 1 (0001-01-01) was a Monday.
  const int32_t date = DateTimeToTimeStamp(dt).Date;
  // Day 1 gives 2, Monday in the 1 = Sunday scheme; adding 7 before the second modulo keeps
  // negative day numbers in 1..7.
  return static_cast<int>(((date % 7) + 7) % 7) + 1;
}

TDateTime Now() { return LocalNow(); }
TDateTime Date() { return DateOf(LocalNow()); }
TDateTime Time() { return TimeOf(LocalNow()); }

// Truncation toward zero keeps the date of negative values, whose fraction is a positive offset:
// -1.25 gives -1.
TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }

TDateTime TimeOf(TDateTime dt) {
  const TTimeStamp ts = DateTimeToTimeStamp(dt);
  // Going through the time stamp rounds to the millisecond and yields a non-negative time even for
  // negative inputs.
  return static_cast<double>(ts.Time) / MSecsPerDay;
}

TTimeStamp DateTimeToTimeStamp(TDateTime dt) {
  TTimeStamp ts{0, 0};
  const double scaled = dt * MSecsPerDay;
  // Beyond this no date is valid; leave an invalid stamp rather than overflow.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e18) return ts;
  const int64_t ms = static_cast<int64_t>(std::nearbyint(scaled));  // half to even
  // Example: -1.25 gives ms -108000000, days -1, Date 693593 and Time 108000000 % 86400000 =
  // 21600000, i.e. 06:00 on 29 December 1899.
  const int64_t days = ms / MSecsPerDay;  // truncates: the fraction is a positive offset
  const int64_t date = DateDelta + days;
  if (date < INT32_MIN || date > INT32_MAX) return ts;
  ts.Date = static_cast<int32_t>(date);
  ts.Time = static_cast<int32_t>((ms < 0 ? -ms : ms) % MSecsPerDay);
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  ValidateTimeStamp(ts);
  int64_t ms = static_cast<int64_t>(ts.Date - DateDelta) * MSecsPerDay;
  // The time moves away from zero, mirroring DateTimeToTimeStamp: Date 693593 with Time 21600000
  // gives -86400000 - 21600000 ms, i.e. -1.25.
  ms = ms >= 0 ? ms + ts.Time : ms - ts.Time;
  return static_cast<double>(ms) / MSecsPerDay;
}

int64_t TimeStampToMSecsInt(const TTimeStamp& ts) {
  return static_cast<int64_t>(ts.Date) * MSecsPerDay + ts.Time;
}

double TimeStampToMSecs(const TTimeStamp& ts) { return static_cast<double>(TimeStampToMSecsInt(ts)); }

TTimeStamp MSecsToTimeStamp(double msecs) {
  // 2^53 ms is far beyond year 9999 but keeps the arithmetic exact.
  if (!std::isfinite(msecs) || msecs < 0 || msecs > 9007199254740992.0)
    throw EConvertError(u"'" + FromUtf8(std::to_string(msecs)) + u"' is not a valid timestamp");
  // nearbyint follows the current rounding mode, half to even by default.
  int64_t ms = static_cast<int64_t>(std::nearbyint(msecs));
  TTimeStamp ts;
  const int64_t date = ms / MSecsPerDay;
  if (date > INT32_MAX) throw EConvertError(u"'" + FromUtf8(std::to_string(msecs)) + u"' is not a valid timestamp");
  ts.Date = static_cast<int32_t>(date);
  ts.Time = static_cast<int32_t>(ms % MSecsPerDay);
  return ts;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime dt) {
  TSQLTimeStamp r{};
  uint16_t y, m, d, h, n, s, z;
  // Dates outside 0001..9999 decode to zeros, so the SQL stamp then has year, month and day 0.
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, z);
  r.Year = static_cast<int16_t>(y);
  r.Month = m;
  r.Day = d;
  r.Hour = h;
  r.Minute = n;
  r.Second = s;
  r.Fractions = z;
  return r;
}

bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& ts, TDateTime& out) {
  // An all-zero stamp stands for TDateTime 0 instead of failing the year check.
  if (ts.Year == 0 && ts.Month == 0 && ts.Day == 0 && ts.Hour == 0 && ts.Minute == 0 && ts.Second == 0 &&
      ts.Fractions == 0) {
    out = 0;
    return true;
  }
  TDateTime d, t;
  if (ts.Fractions > 999 || !TryEncodeDate(ts.Year, ts.Month, ts.Day, d) ||
      !TryEncodeTime(ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions), t))
    return false;
  // Same sign rule as TimeStampToDateTime: for dates before 1899-12-30 the time is subtracted.
  out = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts) {
  TDateTime r;
  if (!TrySQLTimeStampToDateTime(ts, r)) throw EConvertError("Invalid SQL date/time values");
  return r;
}

}  // namespace rtl
