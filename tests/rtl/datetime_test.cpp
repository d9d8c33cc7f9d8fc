// Date-time encoding, time stamps, formatting and parsing.
#include <gtest/gtest.h>

#include <cmath>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

// Builds ISO-style settings on top of the invariant ones: year-month-day joined by '-' and 24-hour
// times joined by ':'. Most tests use them, so their results do not depend on the machine's
// locale.
TFormatSettings IsoSettings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.ShortDateFormat = u"yyyy-mm-dd";
  fs.DateSeparator = u'-';
  fs.LongTimeFormat = u"hh:nn:ss";
  fs.ShortTimeFormat = u"hh:nn";
  fs.TimeSeparator = u':';
  return fs;
}

// Day-first settings: d.m.yyyy with '.' as the separator and an unpadded hour. Only the parsing
// test uses them, to check that fields are read in the order the format gives.
TFormatSettings DmySettings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.ShortDateFormat = u"d.m.yyyy";
  fs.DateSeparator = u'.';
  fs.LongTimeFormat = u"h:nn:ss";
  return fs;
}

}  // namespace

// Serial 0 is 1899-12-30, each day adds one, and earlier days are negative, so 2000-01-01 is
// 36526. Each case is encoded, then decoded back to the same year, month and day.
TEST(DateTime, EncodeKnownSerials) {
  struct Case { int y, m, d; double serial; } cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1899, 12, 29, -1},
      {2000, 1, 1, 36526}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {2024, 2, 29, 45351},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    uint16_t y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(DateTime, LeapYearsAndInvalidDates) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  // out starts at 123 so that the final check can show that a failed TryEncodeDate leaves it
  // untouched.
  TDateTime out = 123;
  // The cases cover Feb 29 in years that are not leap years (1900 is divisible by 100 but not by
  // 400), a 31st in a 30-day month, years outside 1..9999, and a month or day of zero or too
  // large.
  struct Bad { int y, m, d; } bad[] = {{1900, 2, 29}, {2023, 2, 29}, {2023, 4, 31}, {0, 1, 1}, {10000, 1, 1}, {2023, 13, 1}, {2023, 0, 1}, {2023, 1, 0}};
  for (const auto& b : bad) {
    EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, out)) << b.y << "-" << b.m << "-" << b.d;
    EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
  }
  EXPECT_EQ(out, 123);
  try {
    EncodeDate(2023, 2, 29);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to date encode");
  }
}

// Walks every day from 1800 through 2199, which spans the non-leap centuries 1800, 1900 and 2100
// and the leap century 2000. Consecutive dates must differ by exactly one and decode back. ASSERT
// stops at the first mismatch, so one off-by-one does not flood the output.
TEST(DateTime, EveryDayOfFourCenturiesRoundTrips) {
  TDateTime expected = EncodeDate(1800, 1, 1);
  for (int y = 1800; y < 2200; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m); ++d) {
        const TDateTime v = EncodeDate(y, m, d);
        ASSERT_EQ(v, expected) << y << "-" << m << "-" << d;
        uint16_t yy, mm, dd;
        DecodeDate(v, yy, mm, dd);
        ASSERT_TRUE(yy == y && mm == m && dd == d) << y << "-" << m << "-" << d;
        expected += 1;
      }
}

// A time is a fraction of a day: 12:00 is 0.5 and 6:00 is 0.25. An hour of 24, a minute of 60 or
// 1000 ms is out of range.
TEST(DateTime, EncodeDecodeTime) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  uint16_t h, n, s, z;
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(n, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(z, 999);
  // The fraction of a negative date is a positive time offset.
  DecodeTime(-1.25, h, n, s, z);
  // -1.25 is day -1 (1899-12-29) plus 0.25 of a day, which gives hour 6 and day 29.
  EXPECT_EQ(h, 6);
  uint16_t y, m, d;
  DecodeDate(-1.25, y, m, d);
  EXPECT_EQ(d, 29);
}

TEST(DateTime, TimeStamps) {
  struct Case { TDateTime dt; int32_t date; int32_t time; } cases[] = {
      {0, 693594, 0}, {1.5, 693595, 43200000}, {-1.25, 693593, 21600000},
      {EncodeDate(1, 1, 1), 1, 0}, {-0.5, 693594, 43200000},
  };
  for (const auto& c : cases) {
    const TTimeStamp ts = DateTimeToTimeStamp(c.dt);
    EXPECT_EQ(ts.Date, c.date) << c.dt;
    EXPECT_EQ(ts.Time, c.time) << c.dt;
    // -0.5 gives the same stamp as 0.5 (day 693594, 12 h), so converting it back yields 0.5; the
    // round trip is skipped for that case.
    if (c.dt != -0.5) {
      EXPECT_EQ(TimeStampToDateTime(ts), c.dt);
    }
  }
  // Day 0 lies below the first valid day (1), and a time of MSecsPerDay is one past the last
  // millisecond of a day, so both stamps are refused.
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{MSecsPerDay, 5}), EConvertError);
  try {
    TimeStampToDateTime(TTimeStamp{-1, 5});
  } catch (const EConvertError& e) {
    // The message writes the stamp's Date and Time joined by a point, here -1 and 5.
    EXPECT_EQ(e.Message(), u"'-1.5' is not a valid timestamp");
  }
}

// The millisecond count is Date × 86400000 + Time, and MSecsToTimeStamp splits it back into the
// same two fields. A negative count and NaN are refused.
TEST(DateTime, MillisecondsRoundTrip) {
  const TDateTime dt = EncodeDate(2021, 7, 4) + EncodeTime(13, 14, 15, 678);
  const TTimeStamp ts = DateTimeToTimeStamp(dt);
  const double ms = TimeStampToMSecs(ts);
  EXPECT_EQ(ms, static_cast<double>(ts.Date) * 86400000.0 + ts.Time);
  EXPECT_EQ(TimeStampToMSecsInt(ts), static_cast<int64_t>(ms));
  const TTimeStamp back = MSecsToTimeStamp(ms);
  EXPECT_EQ(back.Date, ts.Date);
  EXPECT_EQ(back.Time, ts.Time);
  // Checked within 1e-9 of a day, which is below one millisecond (about 1.16e-8 of a day).
  EXPECT_NEAR(TimeStampToDateTime(back), dt, 1e-9);
  EXPECT_THROW(MSecsToTimeStamp(-1), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(NAN), EConvertError);
}

// An SQL stamp holds the calendar and clock fields separately; here Fractions carries the 250 ms.
TEST(DateTime, SQLTimeStamps) {
  const TDateTime dt = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 250);
  const TSQLTimeStamp ts = DateTimeToSQLTimeStamp(dt);
  EXPECT_EQ(ts.Year, 1999);
  EXPECT_EQ(ts.Month, 12);
  EXPECT_EQ(ts.Day, 31);
  EXPECT_EQ(ts.Hour, 23);
  EXPECT_EQ(ts.Minute, 59);
  EXPECT_EQ(ts.Second, 58);
  EXPECT_EQ(ts.Fractions, 250u);
  EXPECT_NEAR(SQLTimeStampToDateTime(ts), dt, 1e-9);
  EXPECT_EQ(SQLTimeStampToDateTime(TSQLTimeStamp{}), 0);
  TSQLTimeStamp bad{2023, 2, 30, 0, 0, 0, 0};
  EXPECT_THROW(SQLTimeStampToDateTime(bad), EConvertError);
  // Before 1899 the time is subtracted from the (negative) date.
  TSQLTimeStamp early{1899, 12, 29, 6, 0, 0, 0};
  // 1899-12-29 is serial -1 and 06:00 is 0.25, so the result is -1 - 0.25 = -1.25.
  EXPECT_EQ(SQLTimeStampToDateTime(early), -1.25);

  const TFormatSettings fs = IsoSettings();
  // An empty format gives the short date followed by the long time from the settings.
  EXPECT_EQ(SQLTimeStampToStr(u"", ts, fs), u"1999-12-31 23:59:58");
  const TSQLTimeStamp parsed = StrToSQLTimeStamp(u"2001-02-03 04:05:06", fs);
  EXPECT_EQ(parsed.Year, 2001);
  EXPECT_EQ(parsed.Day, 3);
  EXPECT_EQ(parsed.Second, 6);
  EXPECT_THROW(StrToSQLTimeStamp(u"nonsense", fs), EConvertError);
}

TEST(DateTime, FormatDateTimeSpecifiers) {
  TFormatSettings fs = IsoSettings();
  // These strings are used only by the "ampm" specifier. "am/pm", "AM/PM" and "a/p" print their
  // own text, in the case they were written.
  fs.TimeAMString = u"vorm";
  fs.TimePMString = u"nachm";
  // 2009-03-07 14:05:09.045. In the cases, "mm" right after an hour means minutes. ddddd, t, tt
  // and c expand to the short date, the short time, the long time, and the date plus long time.
  // '/' prints the date separator, and quoted text is copied as written.
  const TDateTime dt = EncodeDate(2009, 3, 7) + EncodeTime(14, 5, 9, 45);  // a Saturday
  struct Case { const char16_t* format; const char16_t* expected; } cases[] = {
      {u"d dd ddd dddd", u"7 07 Sat Saturday"},
      {u"m mm mmm mmmm", u"3 03 Mar March"},
      {u"yy yyyy", u"09 2009"},
      {u"h hh n nn s ss z zzz", u"14 14 5 05 9 09 45 045"},
      {u"hh:mm", u"14:05"},                 // m after h is minutes
      {u"h:mm am/pm", u"2:05 pm"},
      {u"h:mm AM/PM", u"2:05 PM"},
      {u"h a/p", u"2 p"},
      {u"hh ampm", u"02 nachm"},
      {u"ddddd", u"2009-03-07"},
      {u"t|tt", u"14:05|14:05:09"},
      {u"c", u"2009-03-07 14:05:09"},
      {u"yyyy/mm/dd", u"2009-03-07"},      // '/' is the date separator
      {u"'d' \"mm\" dd", u"d mm 07"},
      {u"[yyyy]", u"[2009]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDateTime(c.format, dt, fs), c.expected) << ToUtf8(c.format);
  // "c" leaves out a midnight time; the empty format means "c".
  EXPECT_EQ(FormatDateTime(u"", EncodeDate(2009, 3, 7), fs), u"2009-03-07");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2009, 3, 7), fs), u"2009-03-07");
  EXPECT_EQ(DateToStr(dt, fs), u"2009-03-07");
  EXPECT_EQ(TimeToStr(dt, fs), u"14:05:09");
  // Midnight and noon on the 12-hour clock.
  EXPECT_EQ(FormatDateTime(u"h am/pm", EncodeTime(0, 30, 0, 0), fs), u"12 am");
  EXPECT_EQ(FormatDateTime(u"h am/pm", EncodeTime(12, 30, 0, 0), fs), u"12 pm");
}

// Date fields are read in the order of ShortDateFormat and split at DateSeparator, and spaces
// around the numbers are allowed. The invariant settings read the month first, as "3/7/2009"
// shows.
TEST(DateTime, ParseDatesAndTimes) {
  const TFormatSettings iso = IsoSettings();
  const TFormatSettings dmy = DmySettings();
  const TFormatSettings mdy = TFormatSettings::Invariant();
  struct Case { const TFormatSettings* fs; const char16_t* text; double expected; } cases[] = {
      {&iso, u"2009-03-07", EncodeDate(2009, 3, 7)},
      {&iso, u" 2009 - 3 - 7 ", EncodeDate(2009, 3, 7)},
      {&dmy, u"7.3.2009", EncodeDate(2009, 3, 7)},
      {&mdy, u"3/7/2009", EncodeDate(2009, 3, 7)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToDate(c.text, *c.fs), c.expected) << ToUtf8(c.text);
  }
  // Missing minutes and seconds count as zero. Digits after the seconds' point are taken as
  // milliseconds, so ".4" is 4 ms, not 400. With a 12-hour marker, 12 am is 0 and 12 pm is 0.5.
  struct TimeCase { const char16_t* text; double expected; } times[] = {
      {u"14:05:09", EncodeTime(14, 5, 9, 0)},
      {u"14:05", EncodeTime(14, 5, 0, 0)},
      {u"14", EncodeTime(14, 0, 0, 0)},
      {u"2:05 PM", EncodeTime(14, 5, 0, 0)},
      {u"12:00 am", 0},
      {u"12:00 PM", 0.5},
      {u"1:02:03.4", EncodeTime(1, 2, 3, 4)},
  };
  for (const auto& t : times) EXPECT_EQ(StrToTime(t.text, iso), t.expected) << ToUtf8(t.text);
  EXPECT_EQ(StrToDateTime(u"2009-03-07 14:05:09", iso), EncodeDate(2009, 3, 7) + EncodeTime(14, 5, 9, 0));
  EXPECT_EQ(StrToDateTime(u"2009-03-07", iso), EncodeDate(2009, 3, 7));
  EXPECT_EQ(StrToDateTime(u"14:05", iso), EncodeTime(14, 5, 0, 0));
  // Before 1899 the time is a positive offset from the negative date.
  EXPECT_EQ(StrToDateTime(u"1899-12-29 06:00", iso), -1.25);
}

// Each bad text leaves out at 42, and StrToDateDef returns its default of 7. "2009/03/07" fails
// because '/' is not the separator in these settings, and trailing text also fails.
TEST(DateTime, ParseErrors) {
  const TFormatSettings iso = IsoSettings();
  const char16_t* badDates[] = {u"", u"2009", u"2009-02-29", u"2009-13-01", u"2009/03/07", u"2009-03-07x", u"abc"};
  for (const char16_t* s : badDates) {
    TDateTime out = 42;
    EXPECT_FALSE(TryStrToDate(s, out, iso)) << ToUtf8(s);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(StrToDateDef(s, 7, iso), 7);
  }
  try {
    StrToDate(u"2009-02-29", iso);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'2009-02-29' is not a valid date");
  }
  try {
    StrToTime(u"25:00", iso);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'25:00' is not a valid time");
  }
  try {
    StrToDateTime(u"2009-03-07 10:99", iso);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'2009-03-07 10:99' is not a valid date and time");
  }
  // With an am/pm marker the hour must lie in 1..12, so "13:00 PM" and "0:00 AM" are rejected.
  EXPECT_THROW(StrToTime(u"13:00 PM", iso), EConvertError);
  EXPECT_THROW(StrToTime(u"0:00 AM", iso), EConvertError);
}

// A window of 0 puts a two-digit year in the current century. A window of 50 picks the one year
// with those last two digits that lies in [thisYear - 50, thisYear + 50), and each of the sampled
// years is checked against that range.
TEST(DateTime, TwoDigitYearsFollowTheCenturyWindow) {
  TFormatSettings fs = IsoSettings();
  uint16_t thisYear, m, d;
  DecodeDate(Date(), thisYear, m, d);
  fs.TwoDigitYearCenturyWindow = 0;  // the current century
  uint16_t y;
  DecodeDate(StrToDate(u"05-06-07", fs), y, m, d);
  EXPECT_EQ(y, (thisYear / 100) * 100 + 5);
  EXPECT_EQ(m, 6);
  EXPECT_EQ(d, 7);
  fs.TwoDigitYearCenturyWindow = 50;  // within 50 years before now .. 49 after
  for (int yy : {0, 25, 49, 50, 75, 99}) {
    const String text = FromUtf8((yy < 10 ? "0" : "") + std::to_string(yy) + "-01-01");
    DecodeDate(StrToDate(text, fs), y, m, d);
    EXPECT_EQ(y % 100, yy);
    EXPECT_GE(y, thisYear - 50) << yy;
    EXPECT_LT(y, thisYear + 50) << yy;
  }
  // Without a year the current year is taken.
  DecodeDate(StrToDate(u"06-07", fs), y, m, d);
  EXPECT_EQ(y, thisYear);
}

// The times are subtracted from dates before the epoch (base - t), following the negative-date
// rule, so that the formatted text parses back to the same serial. t = 0 also tests the date-only
// text, since "c" leaves out midnight.
TEST(DateTime, FormatThenParseRoundTrips) {
  const TFormatSettings fs = IsoSettings();
  for (double base : {EncodeDate(1, 1, 1), EncodeDate(1899, 12, 30), EncodeDate(1970, 1, 1), EncodeDate(9999, 12, 31)}) {
    for (double t : {0.0, EncodeTime(0, 0, 1, 0), EncodeTime(23, 59, 59, 0)}) {
      const double dt = base >= 0 ? base + t : base - t;
      EXPECT_EQ(StrToDateTime(DateTimeToStr(dt, fs), fs), dt) << ToUtf8(DateTimeToStr(dt, fs));
    }
  }
}

TEST(DateTime, DefaultSettingsOfTheCLocale) {
  // Under the C locale the tests run in, FromLocale is expected to give '.' and ISO date and time
  // formats.
  const TFormatSettings fs = TFormatSettings::FromLocale();
  EXPECT_EQ(fs.DecimalSeparator, u'.');
  EXPECT_EQ(fs.ShortDateFormat, u"yyyy-mm-dd");
  EXPECT_EQ(fs.LongTimeFormat, u"hh:nn:ss");
  EXPECT_EQ(FormatDateTime(u"c", EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 0), fs), u"2020-01-02 03:04:05");
}
