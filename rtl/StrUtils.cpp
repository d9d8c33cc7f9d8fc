// String utilities. The ordinal helpers are templates over the code unit type
// so that String and AnsiString behave alike; the locale-aware ones go through
// ICU (case mapping and a collator of the default locale).
#include "rtl/StrUtils.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "rtl/CodePage.h"
#include "rtl/Exception.h"

namespace rtl {
namespace {

// Shifts only the ASCII letters; every other unit, accented letters included, comes back
// unchanged. It serves both char and char16_t, so String and AnsiString fold alike.
template <typename Ch>
Ch AsciiUpper(Ch c) { return (c >= 'a' && c <= 'z') ? Ch(c - ('a' - 'A')) : c; }
template <typename Ch>
Ch AsciiLower(Ch c) { return (c >= 'A' && c <= 'Z') ? Ch(c + ('a' - 'A')) : c; }

// Code units compare unsigned: bytes 0x80..0xFF order after ASCII.
template <typename Ch>
unsigned Unit(Ch c) { return static_cast<std::make_unsigned_t<Ch>>(c); }

// Every code from 0 to 32 counts as blank, so tabs and line breaks are trimmed too. For char, Unit
// makes bytes 0x80 and above non-blank.
template <typename Ch>
bool IsBlank(Ch c) { return Unit(c) <= ' '; }

template <typename Ch>
std::basic_string_view<Ch> TrimView(std::basic_string_view<Ch> s, bool left, bool right) {
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && IsBlank(s[b])) ++b;
  if (right)
    while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Returns the difference of the first folded units that differ, so CompareText of abc and ABD is
// 'C' - 'D' = -1. When one string is a prefix of the other, the shorter orders first with -1 or 1.
template <typename Ch, typename Fold>
int CompareFolded(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b, Fold fold) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned x = Unit(fold(a[i])), y = Unit(fold(b[i]));
    if (x != y) return int(x) - int(y);
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <typename Ch>
Ch Same(Ch c) { return c; }

// Collators of the default locale: tertiary strength tells case apart,
// secondary strength ignores it but still tells accents apart. Comparing with
// a const collator is thread-safe in ICU.
// The C/POSIX locale (ICU's "en_US_POSIX") collates in plain ASCII order; the
// platform's comparison is always linguistic, so that locale uses the root
// collation instead.
const char* CollationLocale() {
  const char* loc = uloc_getDefault();
  // An empty locale name makes ucol_open use the root collation.
  if (!loc || std::string_view(loc).starts_with("en_US_POSIX")) return "";
  return loc;
}

struct Collators {
  UCollator* CaseSensitive = nullptr;
  UCollator* CaseInsensitive = nullptr;
};

// Opened once on first use and shared by every thread. A collator that fails to open stays null,
// and Collate then falls back to the ordinal comparison.
const Collators& DefaultCollators() {
  static const Collators collators = [] {
    Collators c;
    UErrorCode err = U_ZERO_ERROR;
    c.CaseSensitive = ucol_open(CollationLocale(), &err);
    if (U_FAILURE(err)) c.CaseSensitive = nullptr;
    err = U_ZERO_ERROR;
    c.CaseInsensitive = ucol_open(CollationLocale(), &err);
    if (U_FAILURE(err)) {
      c.CaseInsensitive = nullptr;
    } else {
      // Secondary strength makes a and A compare equal, while a and an accented a still differ.
      ucol_setStrength(c.CaseInsensitive, UCOL_SECONDARY);
    }
    return c;
  }();
  return collators;
}

int Collate(UCollator* collator, StringView a, StringView b, bool ignoreCase) {
  if (!collator)  // no collation data: fall back to the ordinal comparison
    return ignoreCase ? CompareText(a, b) : CompareStr(a, b);
  // With a collator the result is only -1, 0 or 1, whereas the ordinal fallback returns a unit
  // difference.
  switch (ucol_strcoll(collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()))) {
    case UCOL_LESS: return -1;
    case UCOL_GREATER: return 1;
    default: return 0;
  }
}

using CaseMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// The first call gets an output as long as the input. When the mapped text is longer, ICU reports
// the needed length in n, and the second call uses exactly that length. A null locale means ICU's
// default locale. If mapping still fails, the input comes back unchanged.
String MapCase(StringView s, CaseMapper mapper) {
  String out(s.size(), u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = mapper(out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), nullptr, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {  // e.g. German sharp s upper-cases to "SS"
    out.resize(size_t(n));
    err = U_ZERO_ERROR;
    n = mapper(out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), nullptr, &err);
  }
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return String(s);
  out.resize(size_t(n));
  return out;
}

// Simple (one unit to one unit) case folding used by the *Text helpers.
char16_t FoldUnit(char16_t c) {
  // Maps one unit to one unit, so a folded copy keeps the original's length and positions.
  // Surrogate halves stay as they are, so pairs are never split.
  if (c < 0x80) return AsciiUpper(c);
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return char16_t(u_toupper(c));
}

template <typename Ch>
int HexDigit(Ch c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// Parses an integer of `bits` (32 or 64) width; see StrUtils.h for the text.
template <typename Ch>
bool ParseInteger(std::basic_string_view<Ch> s, int bits, int64_t& value) {
  // Only spaces are skipped in front; any trailing character, a space included, makes the parse
  // fail.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  // Accepts $, x or X alone, or a 0x / 0X prefix; a sign may come before any of them.
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == s.size()) return false;
  uint64_t acc = 0;
  if (hex) {
    const uint64_t max = bits == 32 ? 0xFFFFFFFFull : ~0ull;
    for (; i < s.size(); ++i) {
      int d = HexDigit(s[i]);
      // Refuses the digit once acc > max >> 4, before the shift could pass max. For 32 bits, at
      // most eight significant hex digits fit.
      if (d < 0 || acc > (max >> 4)) return false;
      acc = (acc << 4) | unsigned(d);
    }
    // The full unsigned width is accepted and read as two's complement.
    if (bits == 32) acc = uint64_t(int64_t(int32_t(uint32_t(acc))));
  } else {
    // A negative number may reach one past the positive limit: for 32 bits max is 2147483647, or
    // 2147483648 with a minus sign.
    const uint64_t max = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      unsigned d = unsigned(s[i] - '0');
      // acc <= (max - d) / 10 guarantees acc * 10 + d <= max. For 32 bits, 2147483648 fails at its
      // last digit (214748364 > 214748363), while -2147483648 passes (214748364 <= 214748364).
      if (acc > (max - d) / 10) return false;
      acc = acc * 10 + d;
    }
  }
  // For acc 2147483648 with a minus sign, 0 - acc wraps to the bit pattern of -2147483648, which
  // the int64_t conversion keeps.
  value = int64_t(negative ? (0 - acc) : acc);  // unsigned negation: no overflow
  return true;
}

[[noreturn]] void ThrowNotInteger(StringView s) {
  String msg = u"'";
  msg += s;
  msg += u"' is not a valid integer value";
  throw EConvertError(std::move(msg));
}

// offset is 1-based and must lie in 1..size. The result is the 1-based index of the first match at
// or after offset, or 0 when there is none or sub is empty. Pos("b", "abcb", 3) is 4.
template <typename Ch>
size_t PosIn(std::basic_string_view<Ch> sub, std::basic_string_view<Ch> s, size_t offset) {
  if (sub.empty() || offset < 1 || offset > s.size()) return 0;
  size_t p = s.find(sub, offset - 1);
  return p == s.npos ? 0 : p + 1;
}

// index is 1-based and raised to 1 when smaller, and count is cut to what remains. Copy("hello",
// 4, 10) is "lo"; Copy("hello", 6, 1) is empty.
template <typename Ch>
std::basic_string<Ch> CopyOf(std::basic_string_view<Ch> s, int64_t index, int64_t count) {
  if (index < 1) index = 1;
  if (count <= 0 || uint64_t(index) > s.size()) return {};
  size_t start = size_t(index - 1);
  return std::basic_string<Ch>(s.substr(start, size_t(std::min<uint64_t>(uint64_t(count), s.size() - start))));
}

String Folded(StringView s) {
  String out(s);
  for (auto& c : out) c = FoldUnit(c);
  return out;
}

}  // namespace

// Only ASCII letters change here; the Ansi* variants below use ICU's full, locale-aware mapping.
String UpperCase(StringView s) {
  String out(s);
  for (auto& c : out) c = AsciiUpper(c);
  return out;
}
String LowerCase(StringView s) {
  String out(s);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}
AnsiString UpperCase(std::string_view s) {
  AnsiString out(s);
  for (auto& c : out) c = AsciiUpper(c);
  return out;
}
AnsiString LowerCase(std::string_view s) {
  AnsiString out(s);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

String AnsiUpperCase(StringView s) { return MapCase(s, u_strToUpper); }
String AnsiLowerCase(StringView s) { return MapCase(s, u_strToLower); }
AnsiString AnsiUpperCase(std::string_view s) { return StringToAnsi(AnsiUpperCase(AnsiToString(s))); }
AnsiString AnsiLowerCase(std::string_view s) { return StringToAnsi(AnsiLowerCase(AnsiToString(s))); }

String Trim(StringView s) { return String(TrimView(s, true, true)); }
String TrimLeft(StringView s) { return String(TrimView(s, true, false)); }
String TrimRight(StringView s) { return String(TrimView(s, false, true)); }
AnsiString Trim(std::string_view s) { return AnsiString(TrimView(s, true, true)); }
AnsiString TrimLeft(std::string_view s) { return AnsiString(TrimView(s, true, false)); }
AnsiString TrimRight(std::string_view s) { return AnsiString(TrimView(s, false, true)); }

int CompareStr(StringView a, StringView b) { return CompareFolded(a, b, Same<char16_t>); }
int CompareText(StringView a, StringView b) { return CompareFolded(a, b, AsciiUpper<char16_t>); }
bool SameStr(StringView a, StringView b) { return a == b; }
bool SameText(StringView a, StringView b) { return a.size() == b.size() && CompareText(a, b) == 0; }
int CompareStr(std::string_view a, std::string_view b) { return CompareFolded(a, b, Same<char>); }
int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AsciiUpper<char>); }
bool SameStr(std::string_view a, std::string_view b) { return a == b; }
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int AnsiCompareStr(StringView a, StringView b) {
  return Collate(DefaultCollators().CaseSensitive, a, b, false);
}
int AnsiCompareText(StringView a, StringView b) {
  return Collate(DefaultCollators().CaseInsensitive, a, b, true);
}
bool AnsiSameText(StringView a, StringView b) { return AnsiCompareText(a, b) == 0; }
int AnsiCompareStr(std::string_view a, std::string_view b) {
  return AnsiCompareStr(AnsiToString(a), AnsiToString(b));
}
int AnsiCompareText(std::string_view a, std::string_view b) {
  return AnsiCompareText(AnsiToString(a), AnsiToString(b));
}

String IntToStr(int64_t value) {
  char16_t buf[24];
  char16_t* end = buf + 24;
  char16_t* p = end;
  // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude 2^63 has no int64_t.
  // Twenty digits and a sign fit the 24-unit buffer.
  uint64_t mag = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  do {
    *--p = char16_t(u'0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (value < 0) *--p = u'-';
  return String(p, end);
}

bool TryStrToInt(StringView s, int32_t& value) {
  int64_t v;
  if (!ParseInteger(s, 32, v)) return false;
  value = int32_t(v);
  return true;
}
bool TryStrToInt64(StringView s, int64_t& value) { return ParseInteger(s, 64, value); }
bool TryStrToInt64(std::string_view s, int64_t& value) { return ParseInteger(s, 64, value); }

int32_t StrToInt(StringView s) {
  int32_t v;
  if (!TryStrToInt(s, v)) ThrowNotInteger(s);
  return v;
}
int64_t StrToInt64(StringView s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) ThrowNotInteger(s);
  return v;
}
int32_t StrToIntDef(StringView s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}
int64_t StrToInt64Def(StringView s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

namespace {
// Digits are prepended from the lowest nibble up, so zero still gives "0". digits only pads with
// zeros and never cuts: IntToHex(int32_t(-1), 4) is "FFFFFFFF".
String HexOf(uint64_t bits, int digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  String out;
  do {
    out.insert(out.begin(), kDigits[bits & 0xF]);
    bits >>= 4;
  } while (bits != 0);
  if (digits > 0 && out.size() < size_t(digits)) out.insert(0, size_t(digits) - out.size(), u'0');
  return out;
}
}  // namespace

String IntToHex(int32_t value, int digits) { return HexOf(uint32_t(value), digits); }
String IntToHex(int64_t value, int digits) { return HexOf(uint64_t(value), digits); }

size_t Pos(StringView sub, StringView s, size_t offset) { return PosIn(sub, s, offset); }
size_t Pos(std::string_view sub, std::string_view s, size_t offset) { return PosIn(sub, s, offset); }
String Copy(StringView s, int64_t index, int64_t count) { return CopyOf(s, index, count); }
AnsiString Copy(std::string_view s, int64_t index, int64_t count) { return CopyOf(s, index, count); }

// An empty pattern returns s unchanged. Matches do not overlap and are found left to right:
// replacing "aa" by "b" in "aaa" with rfReplaceAll gives "ba". Without that flag only the first
// match is replaced.
String StringReplace(StringView s, StringView oldPattern, StringView newPattern, TReplaceFlags flags) {
  if (oldPattern.empty()) return String(s);
  const bool ignoreCase = flags.Contains(rfIgnoreCase);
  // Matches are searched in folded copies; folding keeps every unit in place,
  // so positions found there are positions in s.
  String foldedText = ignoreCase ? Folded(s) : String();
  String foldedPattern = ignoreCase ? Folded(oldPattern) : String();
  StringView text = ignoreCase ? StringView(foldedText) : s;
  StringView pattern = ignoreCase ? StringView(foldedPattern) : oldPattern;
  String out;
  size_t from = 0;
  while (from <= s.size()) {
    size_t p = text.find(pattern, from);
    if (p == text.npos) break;
    out.append(s.substr(from, p - from));
    out.append(newPattern);
    from = p + pattern.size();
    if (!flags.Contains(rfReplaceAll)) break;
  }
  out.append(s.substr(from));
  return out;
}

// Every delimiter unit ends a part, so empty parts are kept: "a,,b" split on "," gives a, an empty
// part, and b. A trailing delimiter adds a final empty part, and an empty s gives no parts.
std::vector<String> SplitString(StringView s, StringView delimiters) {
  std::vector<String> parts;
  if (s.empty()) return parts;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (delimiters.find(s[i]) != StringView::npos) {
      parts.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.emplace_back(s.substr(start));
  return parts;
}

String QuotedStr(StringView s) { return AnsiQuotedStr(s, u'\''); }

// Doubles every quote inside: QuotedStr of it's gives 'it''s'.
String AnsiQuotedStr(StringView s, char16_t quote) {
  String out;
  out.reserve(s.size() + 2);
  out += quote;
  for (char16_t c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

// Traced cases: 'it''s' gives it's. An unclosed 'ab comes back as 'ab, and abc comes back as abc.
// 'ab'cd gives ab and drops the rest.
String AnsiDequotedStr(StringView s, char16_t quote) {
  // Extract the quoted text at the start, as the platform's extractor does,
  // then keep s itself when it was not a well-formed quoted text.
  String result;
  size_t i = 0;
  if (!s.empty() && s[0] == quote) {
    i = 1;
    while (i < s.size()) {
      if (s[i] == quote) {
        if (i + 1 < s.size() && s[i + 1] == quote) {
          result += quote;
          i += 2;
          continue;
        }
        ++i;  // past the closing quote
        break;
      }
      result += s[i++];
    }
  }
  const bool atEnd = i >= s.size();
  // s is kept only when the result is empty or the scan reached the end, and s is not wrapped in
  // quotes at both ends.
  if ((result.empty() || atEnd) && !s.empty() && (s.front() != quote || s.back() != quote))
    return String(s);
  return result;
}

String StringOfChar(char16_t c, size_t count) { return String(count, c); }

// substr clamps to s, so a sub longer than s never matches. EndsStr needs its explicit size test
// because s.size() - sub.size() would wrap.
bool StartsStr(StringView sub, StringView s) { return s.substr(0, sub.size()) == sub; }
bool EndsStr(StringView sub, StringView s) {
  return sub.size() <= s.size() && s.substr(s.size() - sub.size()) == sub;
}
bool ContainsStr(StringView s, StringView sub) { return s.find(sub) != StringView::npos; }

// Both sides are folded with FoldUnit, so non-ASCII letters also match without regard to case,
// unlike CompareText.
bool StartsText(StringView sub, StringView s) {
  return sub.size() <= s.size() && Folded(s.substr(0, sub.size())) == Folded(sub);
}
bool EndsText(StringView sub, StringView s) {
  return sub.size() <= s.size() && Folded(s.substr(s.size() - sub.size())) == Folded(sub);
}
// An empty sub is found at position 0, so it is contained in any s, as with ContainsStr.
bool ContainsText(StringView s, StringView sub) {
  return Folded(s).find(Folded(sub)) != String::npos;
}

}  // namespace rtl
