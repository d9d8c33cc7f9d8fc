// Locale-dependent settings for number, currency and date-time text.
//
// A TFormatSettings is a plain value: copy it freely. The process-wide
// default instance (FormatSettings()) is built once, on first use, from the C
// library's locale (setlocale(LC_ALL, "") is NOT called here; whatever the
// process has selected is read through localeconv()/nl_langinfo()). The "C"
// locale gives "." as decimal separator, short date "yyyy-mm-dd" and long time
// "hh:nn:ss". The default instance is mutable and not guarded by a lock: it
// is meant to be set up at start-up (tests set it explicitly).
#pragma once

#include <cstdint>

#include "rtl/StringTypes.h"

namespace rtl {

// Number layouts of FloatToStrF / CurrToStrF and of Format's %e %f %g %n %m.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

struct TFormatSettings {
  String CurrencyString;
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  // 0..15, the platform's table: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)",
  // 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-",
  // 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  uint8_t NegCurrFormat = 0;
  char16_t ThousandSeparator = u',';
  char16_t DecimalSeparator = u'.';
  uint8_t CurrencyDecimals = 2;
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  char16_t ListSeparator = u',';
  String ShortDateFormat;
  String LongDateFormat;
  String TimeAMString;
  String TimePMString;
  String ShortTimeFormat;
  String LongTimeFormat;
  String ShortMonthNames[12];
  String LongMonthNames[12];
  String ShortDayNames[7];  // [0] is Sunday
  String LongDayNames[7];
  // Two-digit years are placed in the 100 years that end this many years
  // after the current year; 0 means "the current century".
  uint16_t TwoDigitYearCenturyWindow = 50;

  // Fixed, locale-independent settings (English names, "MM/dd/yyyy",
  // "HH:mm:ss", "." and ",", currency sign U+00A4).
  static TFormatSettings Invariant();
  // Settings read from the process's current C library locale.
  static TFormatSettings FromLocale();
};

// The process-wide default settings; built from the locale on first use.
TFormatSettings& FormatSettings();

}  // namespace rtl
