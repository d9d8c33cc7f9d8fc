// Default and invariant format settings (see FormatSettings.h).
#include "rtl/FormatSettings.h"

#include <langinfo.h>

#include <clocale>
#include <climits>
#include <cstring>
#include <string>

#include "rtl/Utf.h"

namespace rtl {
namespace {

// English names for Invariant, also kept by FromLocale where the locale gives no readable text.
// Index 0 is January or Sunday.
const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void SetEnglishNames(TFormatSettings& fs) {
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = U(kShortMonths[i]);
    fs.LongMonthNames[i] = U(kLongMonths[i]);
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = U(kShortDays[i]);
    fs.LongDayNames[i] = U(kLongDays[i]);
  }
}

// Locale texts come in the locale's codeset; only UTF-8 and ASCII locales are
// read, anything else keeps the English default.
bool LocaleIsUtf8OrAscii() {
  // Compares exact codeset names only, so any other spelling counts as unreadable.
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "ANSI_X3.4-1968") == 0 ||
                std::strcmp(cs, "ASCII") == 0);
}

// A null or empty locale text keeps the fallback. ASCII text decodes the same as UTF-8.
String LocaleText(nl_item item, const String& fallback) {
  const char* s = nl_langinfo(item);
  if (!s || !*s) return fallback;
  return FromUtf8(s);
}

// Translates a strftime date or time pattern into the platform's specifiers.
// Returns false for a pattern it does not understand.
bool TranslatePattern(const char* p, String& out, char16_t& separator, bool& twelveHour) {
  // separator becomes the first literal character, or the one implied by %F, %T, %R or %D if one
  // of these comes first. E.g. "%d.%m.%Y" gives "dd.mm.yyyy" with '.'. twelveHour is only ever set
  // true here, so the caller resets it.
  out.clear();
  separator = 0;
  for (; *p; ++p) {
    if (*p != '%') {
      if (!separator) separator = static_cast<char16_t>(static_cast<unsigned char>(*p));
      out += static_cast<char16_t>(static_cast<unsigned char>(*p));
      continue;
    }
    ++p;
    while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0') ++p;
    switch (*p) {
      case 'd': out += u"dd"; break;
      case 'e': out += u"d"; break;
      case 'm': out += u"mm"; break;
      case 'b': case 'h': out += u"mmm"; break;
      case 'B': out += u"mmmm"; break;
      case 'y': out += u"yy"; break;
      case 'Y': out += u"yyyy"; break;
      case 'a': out += u"ddd"; break;
      case 'A': out += u"dddd"; break;
      case 'F': out += u"yyyy-mm-dd"; if (!separator) separator = u'-'; break;
      case 'H': out += u"hh"; break;
      case 'k': out += u"h"; break;
      case 'I': out += u"hh"; twelveHour = true; break;
      case 'l': out += u"h"; twelveHour = true; break;
      case 'M': out += u"nn"; break;
      case 'S': out += u"ss"; break;
      case 'p': case 'P': out += u"AMPM"; twelveHour = true; break;
      case 'T': out += u"hh:nn:ss"; if (!separator) separator = u':'; break;
      case 'R': out += u"hh:nn"; if (!separator) separator = u':'; break;
      case 'D': out += u"mm/dd/yy"; if (!separator) separator = u'/'; break;
      // An unknown specifier fails the whole pattern. So does a "%" at the very end, which reaches
      // the NUL here before p could pass it.
      default: return false;
    }
  }
  return !out.empty();
}

// Strips only blanks, from both ends.
void Trim(String& s) {
  while (!s.empty() && s.back() == u' ') s.pop_back();
  while (!s.empty() && s.front() == u' ') s.erase(0, 1);
}

}  // namespace

// Fixed values independent of the locale. FromLocale starts from them and overrides some.
TFormatSettings TFormatSettings::Invariant() {
  TFormatSettings fs;
  fs.CurrencyString = u"\u00A4";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.ThousandSeparator = u',';
  fs.DecimalSeparator = u'.';
  fs.CurrencyDecimals = 2;
  fs.DateSeparator = u'/';
  fs.TimeSeparator = u':';
  fs.ListSeparator = u',';
  fs.ShortDateFormat = u"MM/dd/yyyy";
  fs.LongDateFormat = u"dddd, dd MMMMM yyyy";
  fs.TimeAMString = u"AM";
  fs.TimePMString = u"PM";
  fs.ShortTimeFormat = u"HH:mm";
  fs.LongTimeFormat = u"HH:mm:ss";
  SetEnglishNames(fs);
  fs.TwoDigitYearCenturyWindow = 50;
  return fs;
}

TFormatSettings TFormatSettings::FromLocale() {
  // The "C" locale's own defaults; a real locale overrides what it states.
  TFormatSettings fs = Invariant();
  fs.CurrencyString = u"$";
  fs.DateSeparator = u'-';
  fs.ShortDateFormat = u"yyyy-mm-dd";
  fs.LongDateFormat = u"dddd, mmmm d, yyyy";
  fs.ShortTimeFormat = u"hh:nn";
  fs.LongTimeFormat = u"hh:nn:ss";

  const char* timeLocale = std::setlocale(LC_TIME, nullptr);
  // With no LC_TIME name, or with "C" or "POSIX", the locale's date and time patterns and names
  // are skipped.
  const bool plainTime = !timeLocale || std::strcmp(timeLocale, "C") == 0 || std::strcmp(timeLocale, "POSIX") == 0;
  const bool readable = LocaleIsUtf8OrAscii();

  if (const std::lconv* lc = std::localeconv()) {
    // Only the first byte is taken, and only if it is ASCII. A multi-byte separator keeps the
    // default. With no usable thousands separator, a ',' decimal separator gets '.' for thousands.
    if (lc->decimal_point && lc->decimal_point[0] && !(lc->decimal_point[0] & 0x80))
      fs.DecimalSeparator = static_cast<char16_t>(lc->decimal_point[0]);
    if (lc->thousands_sep && lc->thousands_sep[0] && !(lc->thousands_sep[0] & 0x80))
      fs.ThousandSeparator = static_cast<char16_t>(lc->thousands_sep[0]);
    else if (fs.DecimalSeparator == u',')
      fs.ThousandSeparator = u'.';
    if (readable && lc->currency_symbol && lc->currency_symbol[0]) {
      fs.CurrencyString = FromUtf8(lc->currency_symbol);
      // CHAR_MAX marks frac_digits as unspecified, which keeps 2.
      if (lc->frac_digits != CHAR_MAX) fs.CurrencyDecimals = static_cast<uint8_t>(lc->frac_digits);
      const bool precedes = lc->p_cs_precedes == 1;
      const bool space = lc->p_sep_by_space == 1;
      // Symbol before without space is 0 "$1", after is 1 "1$", and with a space 2 or 3. The
      // negative layouts likewise map to 1 "-$1", 5 "-1$", 9 "-$ 1" or 8 "-1 $". Other lconv sign
      // fields are not read.
      fs.CurrencyFormat = precedes ? (space ? 2 : 0) : (space ? 3 : 1);
      fs.NegCurrFormat = precedes ? (space ? 9 : 1) : (space ? 8 : 5);
    }
  }
  // Keeps the list separator apart from the decimal one, e.g. a ',' decimal separator gives ';'.
  if (fs.ListSeparator == fs.DecimalSeparator) fs.ListSeparator = u';';

  if (!plainTime && readable) {
    String pattern;
    char16_t sep = 0;
    bool twelve = false;
    // A pattern is used only if it translated and yielded a separator. A pattern made only of
    // specifiers other than %F, %T, %R and %D is ignored.
    if (TranslatePattern(nl_langinfo(D_FMT), pattern, sep, twelve) && sep) {
      fs.ShortDateFormat = pattern;
      fs.DateSeparator = sep;
    }
    twelve = false;
    if (TranslatePattern(nl_langinfo(T_FMT), pattern, sep, twelve) && sep) {
      fs.LongTimeFormat = pattern;
      fs.TimeSeparator = sep;
      String shortTime;
      // The short time drops the seconds field of the long one.
      size_t pos = pattern.find(u"ss");
      if (pos != String::npos) {
        shortTime = pattern;
        size_t from = pos;
        if (from > 0 && shortTime[from - 1] == sep) --from;
        shortTime.erase(from, pos + 2 - from);
        Trim(shortTime);
        fs.ShortTimeFormat = shortTime;
      }
    }
    // AM/PM strings and names fall back to the values already set when the locale gives empty
    // text.
    fs.TimeAMString = LocaleText(AM_STR, fs.TimeAMString);
    fs.TimePMString = LocaleText(PM_STR, fs.TimePMString);
    for (int i = 0; i < 12; ++i) {
      fs.ShortMonthNames[i] = LocaleText(static_cast<nl_item>(ABMON_1 + i), fs.ShortMonthNames[i]);
      fs.LongMonthNames[i] = LocaleText(static_cast<nl_item>(MON_1 + i), fs.LongMonthNames[i]);
    }
    for (int i = 0; i < 7; ++i) {
      fs.ShortDayNames[i] = LocaleText(static_cast<nl_item>(ABDAY_1 + i), fs.ShortDayNames[i]);
      fs.LongDayNames[i] = LocaleText(static_cast<nl_item>(DAY_1 + i), fs.LongDayNames[i]);
    }
  }
  return fs;
}

TFormatSettings& FormatSettings() {
  // Built once on the first call. Later locale changes are not picked up, and changes made through
  // the returned reference affect every later user.
  static TFormatSettings settings = TFormatSettings::FromLocale();
  return settings;
}

}  // namespace rtl
