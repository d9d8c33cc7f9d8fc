// Date-time text: FormatDateTime and the StrToDate/StrToTime family.
#include <cstdint>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

// ASCII-only upper-casing; other characters pass unchanged, so matching in this file ignores case
// only for a to z.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithNoCase(StringView s, size_t pos, StringView what) {
  // An empty pattern never matches, so an empty TimeAMString or TimePMString lets the scanner fall
  // back to the literal AM or PM.
  if (what.empty() || s.size() - pos < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (Upper(s[pos + i]) != Upper(what[i])) return false;
  return true;
}

void AppendNumber(String& out, unsigned value, int minDigits) {
  // Digits are collected least significant first, padded with zeros up to minDigits, then appended
  // in reverse; 7 with minDigits 2 gives "07".
  char16_t buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value);
  while (n < minDigits) buf[n++] = u'0';
  while (n) out += buf[--n];
}

// One FormatDateTime run; decodes lazily and recurses into the settings'
// own formats (at most two levels deep, like the platform).
class DateTimeWriter {
 public:
  // Holds the settings by reference, so they must outlive the writer; FormatDateTime makes one
  // writer per call.
  DateTimeWriter(TDateTime dt, const TFormatSettings& fs) : FDateTime(dt), FSettings(fs) {}

  void Append(StringView format, int level) {
    // An empty format at any nesting level behaves like "C".
    if (format.empty()) format = u"C";
    char16_t lastToken = u' ';
    size_t i = 0;
    while (i < format.size()) {
      char16_t starter = format[i];
      char16_t token = Upper(starter);
      if (token >= u'A' && token <= u'Z') {
        // lastToken remembers the last letter specifier and ignores punctuation, so "h:mm" prints
        // minutes while "h d mm" prints the month.
        if (token == u'M' && lastToken == u'H') token = u'N';
        lastToken = token;
      }
      const size_t count = RunLength(format, i);
      switch (token) {
        case u'Y':
          i += count;
          DecodeDatePart();
          // One or two y give the year modulo 100 padded to two digits; three or more give at
          // least four digits, e.g. 2024 as "24" or "2024".
          if (count <= 2) AppendNumber(FOut, FYear % 100, 2);
          else AppendNumber(FOut, FYear, 4);
          break;
        case u'G':
          i += count;
          FOut += count == 1 ? u"AD" : u"A.D.";
          break;
        case u'E':
          i += count;
          DecodeDatePart();
          if (count == 1) AppendNumber(FOut, FYear, 1);
          else AppendNumber(FOut, FYear % 100, 2);
          break;
        case u'M':
          i += count;
          DecodeDatePart();
          // FMonth is at least 1 here because DecodeDatePart throws on month 0, so the name
          // lookups stay in bounds.
          if (count == 1 || count == 2) AppendNumber(FOut, FMonth, static_cast<int>(count));
          else if (count == 3) FOut += FSettings.ShortMonthNames[FMonth - 1];
          else FOut += FSettings.LongMonthNames[FMonth - 1];
          break;
        case u'D':
          i += count;
          DecodeDatePart();
          // d and dd print the day number; ddd and dddd index the day names by DayOfWeek (1 =
          // Sunday); ddddd and longer expand the short or long date format.
          if (count <= 2) AppendNumber(FOut, FDay, static_cast<int>(count));
          else if (count == 3) FOut += FSettings.ShortDayNames[DayOfWeek(FDateTime) - 1];
          else if (count == 4) FOut += FSettings.LongDayNames[DayOfWeek(FDateTime) - 1];
          else if (count == 5) AppendSub(FSettings.ShortDateFormat, level);
          else AppendSub(FSettings.LongDateFormat, level);
          break;
        case u'H': {
          i += count;
          DecodeTimePart();
          unsigned h = FHour;
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          if (TwelveHourClockAhead(format, i)) {
            h %= 12;
            if (h == 0) h = 12;
          }
          AppendNumber(FOut, h, count >= 2 ? 2 : 1);
          break;
        }
        case u'N':
          i += count;
          DecodeTimePart();
          AppendNumber(FOut, FMin, count >= 2 ? 2 : 1);
          break;
        case u'S':
          i += count;
          DecodeTimePart();
          AppendNumber(FOut, FSec, count >= 2 ? 2 : 1);
          break;
        case u'Z':
          i += count;
          DecodeTimePart();
          // Fewer than three z print milliseconds unpadded; three or more pad to three digits.
          AppendNumber(FOut, FMSec, count >= 3 ? 3 : 1);
          break;
        case u'T':
          i += count;
          AppendSub(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level);
          break;
        case u'C':
          i += count;
          // Midnight prints only the date; any non-zero time part adds a space and the long time.
          AppendSub(FSettings.ShortDateFormat, level);
          DecodeTimePart();
          if (FHour || FMin || FSec || FMSec) {
            FOut += u' ';
            AppendSub(FSettings.LongTimeFormat, level);
          }
          break;
        case u'A':
          // AppendAmPm reports how many format characters it used, from 1 for a lone A up to 5 for
          // AM/PM.
          i += AppendAmPm(format, i);
          break;
        case u'/':
          ++i;
          // A zero separator in the settings emits nothing.
          if (FSettings.DateSeparator) FOut += FSettings.DateSeparator;
          break;
        case u':':
          ++i;
          if (FSettings.TimeSeparator) FOut += FSettings.TimeSeparator;
          break;
        case u'\'':
        case u'"': {
          ++i;
          while (i < format.size() && format[i] != starter) FOut += format[i++];
          if (i < format.size()) ++i;
          break;
        }
        default:
          // Any other character, including letters with no meaning here, is copied as written, one
          // at a time.
          FOut += starter;
          ++i;
          break;
      }
    }
  }

  // Moves the text out; call once, after Append.
  String Take() { return std::move(FOut); }

 private:
  // Letters repeat into one specifier ("dddd"); other characters stand alone.
  static size_t RunLength(StringView f, size_t i) {
    const char16_t up = Upper(f[i]);
    if (up < u'A' || up > u'Z') return 1;
    size_t n = 1;
    while (i + n < f.size() && Upper(f[i + n]) == up) ++n;
    return n;
  }

  void AppendSub(StringView format, int level) {
    // Top-level Append runs at level 0 and nested formats at levels 1 and 2; deeper references are
    // dropped, which stops settings that refer to themselves from recursing forever.
    if (level < 2) Append(format, level + 1);
  }

  // An am/pm specifier later in the format switches "h" to the 12-hour clock.
  static bool TwelveHourClockAhead(StringView f, size_t i) {
    // Searches anywhere after the hour but skips quoted text, so in "hh 'PM' nn" the quoted PM
    // does not switch to the 12-hour clock.
    char16_t quote = 0;
    for (; i < f.size(); ++i) {
      const char16_t c = f[i];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == u'\'' || c == u'"') {
        quote = c;
        continue;
      }
      if (StartsWithNoCase(f, i, u"AM/PM") || StartsWithNoCase(f, i, u"A/P") || StartsWithNoCase(f, i, u"AMPM"))
        return true;
    }
    return false;
  }

  // Returns the number of format characters consumed.
  size_t AppendAmPm(StringView f, size_t i) {
    DecodeTimePart();
    const bool pm = FHour >= 12;
    if (StartsWithNoCase(f, i, u"AM/PM")) {
      // Takes the two letters from the format itself: "am/pm" yields "pm" and "AM/PM" yields "PM".
      FOut += f.substr(pm ? i + 3 : i, 2);  // keeps the letter case of the format
      return 5;
    }
    if (StartsWithNoCase(f, i, u"A/P")) {
      // A/P picks the first or third character, again in the format's case.
      FOut += f[pm ? i + 2 : i];
      return 3;
    }
    if (StartsWithNoCase(f, i, u"AMPM")) {
      FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
      return 4;
    }
    // An A that starts none of the three patterns is a literal.
    FOut += f[i];
    return 1;
  }

  void DecodeDatePart() {
    // Each part is decoded at most once per writer and only when a specifier needs it, so a date
    // outside 0001..9999 raises only if the format prints a date part.
    if (FDateDone) return;
    DecodeDate(FDateTime, FYear, FMonth, FDay);
    if (FMonth == 0) throw EConvertError("Invalid argument to date encode");
    FDateDone = true;
  }
  void DecodeTimePart() {
    if (FTimeDone) return;
    DecodeTime(FDateTime, FHour, FMin, FSec, FMSec);
    FTimeDone = true;
  }

  TDateTime FDateTime;
  const TFormatSettings& FSettings;
  String FOut;
  bool FDateDone = false, FTimeDone = false;
  uint16_t FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
};

// ---- parsing ----

enum class DateOrder { MDY, DMY, YMD };

// The first of E or Y, M, or D in ShortDateFormat decides: "dd/mm/yyyy" gives DMY, "yyyy-mm-dd"
// gives YMD, and a format with none of them gives MDY.
DateOrder GetDateOrder(StringView format) {
  for (char16_t c : format) {
    switch (Upper(c)) {
      case u'E': case u'Y': return DateOrder::YMD;
      case u'M': return DateOrder::MDY;
      case u'D': return DateOrder::DMY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

// A cursor over the input; each reader skips leading spaces and moves the position only on
// success, so a failed attempt can be followed by another.
class Scanner {
 public:
  explicit Scanner(StringView s) : FText(s) {}
  bool AtEnd() const { return FPos >= FText.size(); }
  void Blanks() {
    while (FPos < FText.size() && FText[FPos] == u' ') ++FPos;
  }
  // Up to 9 digits after optional blanks; digits = how many were read.
  bool Number(int& value, int& digits) {
    size_t p = FPos;
    while (p < FText.size() && FText[p] == u' ') ++p;
    const size_t start = p;
    int64_t n = 0;
    // The 9-digit cap keeps n below 10^9, within int; further digits stay for the next reader.
    while (p < FText.size() && FText[p] >= u'0' && FText[p] <= u'9' && p - start < 9)
      n = n * 10 + (FText[p++] - u'0');
    if (p == start) return false;
    value = static_cast<int>(n);
    digits = static_cast<int>(p - start);
    FPos = p;
    return true;
  }
  bool Char(char16_t c) {
    size_t p = FPos;
    while (p < FText.size() && FText[p] == u' ' && c != u' ') ++p;
    if (p < FText.size() && FText[p] == c) {
      FPos = p + 1;
      return true;
    }
    return false;
  }
  bool Word(StringView w) {
    size_t p = FPos;
    while (p < FText.size() && FText[p] == u' ') ++p;
    if (StartsWithNoCase(FText, p, w)) {
      FPos = p + w.size();
      return true;
    }
    return false;
  }

 private:
  StringView FText;
  size_t FPos = 0;
};

// Reads the local clock on every call.
int CurrentYear() {
  uint16_t y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

bool ScanDate(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
  const DateOrder order = GetDateOrder(fs.ShortDateFormat);
  int n1, n2, n3, l1, l2, l3;
  // At least two numbers joined by DateSeparator are needed.
  if (!(sc.Number(n1, l1) && sc.Char(fs.DateSeparator) && sc.Number(n2, l2))) return false;
  int y, m, d;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    int yearLen;
    switch (order) {
      case DateOrder::MDY: y = n3; yearLen = l3; m = n1; d = n2; break;
      case DateOrder::DMY: y = n3; yearLen = l3; m = n2; d = n1; break;
      default: y = n1; yearLen = l1; m = n2; d = n3; break;
    }
    // A one- or two-digit year is placed by the century window. Example: with current year 2024
    // and a window of 50 the pivot is 1974, so 30 becomes 1930, which is below the pivot and moves
    // to 2030, while 80 becomes 1980.
    if (yearLen <= 2) {
      const int pivot = CurrentYear() - fs.TwoDigitYearCenturyWindow;
      y += (pivot / 100) * 100;
      // With a window of 0 the pivot is the current year and the year just takes its century: in
      // 2024, 99 becomes 2099.
      if (fs.TwoDigitYearCenturyWindow > 0 && y < pivot) y += 100;
    }
  } else {
    // Two numbers mean day and month of the current year; YMD order reads them as month, then day.
    y = CurrentYear();
    if (order == DateOrder::DMY) { d = n1; m = n2; } else { m = n1; d = n2; }
  }
  // Consumes an optional trailing separator and blanks so AtEnd or ScanTime sees the next part.
  sc.Char(fs.DateSeparator);
  sc.Blanks();
  // TryEncodeDate checks the ranges, so a day and month read in the wrong order fail instead of
  // wrapping.
  return TryEncodeDate(y, m, d, out);
}

bool ScanTime(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
  int baseHour = -1;
  // The settings' strings are tried before the literal AM and PM, all ignoring case; a marker may
  // come before the number or, checked further on, after it.
  if (sc.Word(fs.TimeAMString) || sc.Word(u"AM")) baseHour = 0;
  else if (sc.Word(fs.TimePMString) || sc.Word(u"PM")) baseHour = 12;
  if (baseHour >= 0) sc.Blanks();
  int hour, min = 0, sec = 0, msec = 0, len;
  if (!sc.Number(hour, len)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(min, len)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(sec, len)) return false;
      // Digits after DecimalSeparator are read as a count of milliseconds, so a count above 999
      // fails in TryEncodeTime.
      if (sc.Char(fs.DecimalSeparator) && !sc.Number(msec, len)) return false;
    }
  }
  if (baseHour < 0) {
    if (sc.Word(fs.TimeAMString) || sc.Word(u"AM")) baseHour = 0;
    else if (sc.Word(fs.TimePMString) || sc.Word(u"PM")) baseHour = 12;
  }
  if (baseHour >= 0) {
    // With a marker the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  sc.Blanks();
  return TryEncodeTime(hour, min, sec, msec, out);
}

[[noreturn]] void ThrowInvalid(StringView s, const char* what) {
  throw EConvertError(u"'" + String(s) + u"' is not a valid " + U(what));
}

}  // namespace

String FormatDateTime(StringView format, TDateTime dt, const TFormatSettings& fs) {
  DateTimeWriter w(dt, fs);
  w.Append(format, 0);
  return w.Take();
}
String FormatDateTime(StringView format, TDateTime dt) { return FormatDateTime(format, dt, FormatSettings()); }
String DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, dt, fs); }
String DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings()); }
String TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, dt, fs); }
String TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings()); }
String DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(u"", dt, fs); }
String DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings()); }

bool TryStrToDate(StringView s, TDateTime& out, const TFormatSettings& fs) {
  Scanner sc(s);
  TDateTime v;
  // The whole input must be consumed; out is written only on success.
  if (!ScanDate(sc, v, fs) || !sc.AtEnd()) return false;
  out = v;
  return true;
}

bool TryStrToTime(StringView s, TDateTime& out, const TFormatSettings& fs) {
  Scanner sc(s);
  TDateTime v;
  if (!ScanTime(sc, v, fs) || !sc.AtEnd()) return false;
  out = v;
  return true;
}

bool TryStrToDateTime(StringView s, TDateTime& out, const TFormatSettings& fs) {
  Scanner sc(s);
  TDateTime date, time = 0;
  // A date with an optional time; the time is added or, for dates before 1899-12-30, subtracted so
  // the fraction stays a positive offset.
  if (ScanDate(sc, date, fs) && (sc.AtEnd() || (ScanTime(sc, time, fs) && sc.AtEnd()))) {
    out = date >= 0 ? date + time : date - time;
    return true;
  }
  // Otherwise the whole input is retried as a bare time on day 0; "14:30" fails as a date and
  // gives 0.6041666....
  return TryStrToTime(s, out, fs);
}

bool TryStrToDate(StringView s, TDateTime& out) { return TryStrToDate(s, out, FormatSettings()); }
bool TryStrToTime(StringView s, TDateTime& out) { return TryStrToTime(s, out, FormatSettings()); }
bool TryStrToDateTime(StringView s, TDateTime& out) { return TryStrToDateTime(s, out, FormatSettings()); }

TDateTime StrToDate(StringView s, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToDate(s, r, fs)) ThrowInvalid(s, "date");
  return r;
}
TDateTime StrToTime(StringView s, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToTime(s, r, fs)) ThrowInvalid(s, "time");
  return r;
}
TDateTime StrToDateTime(StringView s, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToDateTime(s, r, fs)) ThrowInvalid(s, "date and time");
  return r;
}
TDateTime StrToDate(StringView s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToTime(StringView s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToDateTime(StringView s) { return StrToDateTime(s, FormatSettings()); }

TDateTime StrToDateDef(StringView s, TDateTime def, const TFormatSettings& fs) {
  TDateTime r;
  // Falls back to def whenever the try form fails.
  return TryStrToDate(s, r, fs) ? r : def;
}
TDateTime StrToTimeDef(StringView s, TDateTime def, const TFormatSettings& fs) {
  TDateTime r;
  return TryStrToTime(s, r, fs) ? r : def;
}
TDateTime StrToDateTimeDef(StringView s, TDateTime def, const TFormatSettings& fs) {
  TDateTime r;
  return TryStrToDateTime(s, r, fs) ? r : def;
}
TDateTime StrToDateDef(StringView s, TDateTime def) { return StrToDateDef(s, def, FormatSettings()); }
TDateTime StrToTimeDef(StringView s, TDateTime def) { return StrToTimeDef(s, def, FormatSettings()); }
TDateTime StrToDateTimeDef(StringView s, TDateTime def) { return StrToDateTimeDef(s, def, FormatSettings()); }

// ---- SQL time stamps as text ----

String SQLTimeStampToStr(StringView format, const TSQLTimeStamp& ts, const TFormatSettings& fs) {
  // Invalid stamps raise in SQLTimeStampToDateTime; an all-zero stamp formats as TDateTime 0.
  return FormatDateTime(format, SQLTimeStampToDateTime(ts), fs);
}
String SQLTimeStampToStr(StringView format, const TSQLTimeStamp& ts) {
  return SQLTimeStampToStr(format, ts, FormatSettings());
}

bool TryStrToSQLTimeStamp(StringView s, TSQLTimeStamp& out, const TFormatSettings& fs) {
  TDateTime dt;
  if (!TryStrToDateTime(s, dt, fs)) return false;
  // Goes through TDateTime, so the stored fractions are whole milliseconds.
  out = DateTimeToSQLTimeStamp(dt);
  return true;
}
TSQLTimeStamp StrToSQLTimeStamp(StringView s, const TFormatSettings& fs) {
  TSQLTimeStamp r;
  if (!TryStrToSQLTimeStamp(s, r, fs)) throw EConvertError("Could not parse SQL TimeStamp string");
  return r;
}
TSQLTimeStamp StrToSQLTimeStamp(StringView s) { return StrToSQLTimeStamp(s, FormatSettings()); }

}  // namespace rtl
