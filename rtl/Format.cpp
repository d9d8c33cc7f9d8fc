// Format(): "%" directives over a list of tagged arguments (see Format.h).
#include "rtl/Format.h"

#include <string>

#include "rtl/Currency.h"
#include "rtl/Exception.h"
#include "rtl/FloatText.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

using Kind = FormatArg::Kind;

// Formats in one pass. Run copies literal text, and Directive parses one directive and takes
// arguments through NextArg. Convert and FloatText then turn the argument into text, which is
// appended to FOut. FNext is the shared argument cursor, and an index directive resets it.
class Formatter {
 public:
  Formatter(StringView format, const FormatArg* args, size_t count, const TFormatSettings& fs)
      : FFormat(format), FArgs(args), FCount(count), FSettings(fs) {}

  // "%%" gives one percent sign. Any other "%" passes the position just after it to Directive,
  // which moves i past the whole directive. A lone "%" at the end reaches Directive with i at the
  // end and raises the invalid-format error.
  String Run() {
    const StringView f = FFormat;
    size_t i = 0;
    while (i < f.size()) {
      if (f[i] != u'%') {
        FOut += f[i++];
        continue;
      }
      ++i;
      if (i < f.size() && f[i] == u'%') {
        FOut += u'%';
        ++i;
        continue;
      }
      Directive(i);
    }
    // Moving FOut out leaves it empty, so a Formatter gives its result only once.
    return std::move(FOut);
  }

 private:
  // Both errors quote the whole format string, not just the failing directive.
  [[noreturn]] void Invalid() const {
    throw EConvertError(u"Format '" + String(FFormat) + u"' invalid or incompatible with argument");
  }
  [[noreturn]] void Missing() const { throw EConvertError(u"No argument for format '" + String(FFormat) + u"'"); }

  // Raises Missing once FNext has reached FCount, including after an index that points past the
  // last argument.
  const FormatArg& NextArg() {
    if (FNext >= FCount) Missing();
    return FArgs[FNext++];
  }

  // A decimal number or "*" (the next argument, an integer). Returns false
  // when neither is there.
  bool Number(size_t& i, int64_t& value) {
    const StringView f = FFormat;
    if (i < f.size() && f[i] == u'*') {
      ++i;
      const FormatArg& a = NextArg();
      // Signed arguments are taken as they are, so "*" can give a negative width. Unsigned ones
      // keep only their low 31 bits, e.g. 0x80000005 gives 5.
      if (a.GetKind() == Kind::Int32 || a.GetKind() == Kind::Int64) value = a.AsInt();
      else if (a.GetKind() == Kind::UInt32 || a.GetKind() == Kind::UInt64) value = static_cast<int64_t>(a.AsUInt() & 0x7FFFFFFF);
      else Invalid();
      return true;
    }
    if (i >= f.size() || f[i] < u'0' || f[i] > u'9') return false;
    value = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
      // Once the value reaches 100000000, further digits are skipped without being added. So
      // "12345678901" reads as 123456789, and a number never exceeds 999999999.
      if (value < 100000000) value = value * 10 + (f[i] - u'0');
      ++i;
    }
    return true;
  }

  void Directive(size_t& i) {
    const StringView f = FFormat;
    bool left = false;
    int64_t width = -1, precision = -1, n = 0;
    // A number followed by ":" is an index. Otherwise the first number is the width, and "-" is
    // looked for only when no number came first.
    bool haveNumber = Number(i, n);
    if (haveNumber && i < f.size() && f[i] == u':') {
      // The index replaces the cursor, so the following directives continue after it. A negative
      // "*" index restarts at the first argument.
      FNext = static_cast<size_t>(n < 0 ? 0 : n);
      ++i;
      haveNumber = false;
    }
    if (!haveNumber) {
      if (i < f.size() && f[i] == u'-') {
        left = true;
        ++i;
      }
      if (Number(i, n)) width = n;
    } else {
      width = n;
    }
    // A negative "*" width means left alignment with its magnitude. A "*" width of exactly -1
    // stays -1, which is the same as no width.
    if (width < 0 && width != -1) {
      left = true;
      width = -width;
    }
    if (i < f.size() && f[i] == u'.') {
      ++i;
      // A "." with no digits means precision 0. A negative "*" precision falls back to -1, each
      // type's default.
      if (!Number(i, precision)) precision = 0;
      if (precision < 0) precision = -1;
    }
    if (i >= f.size()) Invalid();
    // Lower-case ASCII letters are folded by subtracting 32, so "%x" and "%X" both reach case 'X'.
    const char16_t type = f[i] >= u'a' && f[i] <= u'z' ? static_cast<char16_t>(f[i] - 32) : f[i];
    ++i;
    // The value argument comes after any "*" arguments, so "%*d" uses the width argument first.
    const FormatArg& arg = NextArg();
    String text = Convert(type, arg, static_cast<int>(precision));
    // Width is only a minimum: longer text is never cut here.
    if (width > 0 && static_cast<int64_t>(text.size()) < width) {
      const String pad(static_cast<size_t>(width) - text.size(), u' ');
      text = left ? text + pad : pad + text;
    }
    FOut += text;
  }

  // Fills buf least significant digit first, then copies it out reversed. Because of the do-while,
  // zero gives "0". 24 places cover 20 decimal or 16 hex digits of a 64-bit value.
  static String Digits(uint64_t v, unsigned base) {
    char16_t buf[24];
    int n = 0;
    do {
      const unsigned d = static_cast<unsigned>(v % base);
      buf[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + d - 10);
      v /= base;
    } while (v);
    String r;
    while (n) r += buf[--n];
    return r;
  }

  // Precision counts digits only, and 'D' adds the sign after padding, so -5 with "%.3d" gives
  // "-005".
  static void ZeroPad(String& digits, int precision) {
    if (precision > 0 && static_cast<int>(digits.size()) < precision)
      digits.insert(0, static_cast<size_t>(precision) - digits.size(), u'0');
  }

  String Convert(char16_t type, const FormatArg& arg, int precision) {
    const Kind k = arg.GetKind();
    const bool isSigned = k == Kind::Int32 || k == Kind::Int64;
    const bool isUnsigned = k == Kind::UInt32 || k == Kind::UInt64;
    const bool isFloat = k == Kind::Double || k == Kind::LongDouble || k == Kind::Curr;
    switch (type) {
      case u'D': {
        if (!isSigned && !isUnsigned) Invalid();
        const bool negative = isSigned && arg.AsInt() < 0;
        // Negating in unsigned arithmetic gives the magnitude 9223372036854775808 for the most
        // negative 64-bit value.
        const uint64_t mag = isSigned ? (negative ? 0 - static_cast<uint64_t>(arg.AsInt()) : static_cast<uint64_t>(arg.AsInt()))
                                      : arg.AsUInt();
        String s = Digits(mag, 10);
        ZeroPad(s, precision);
        return negative ? u"-" + s : s;
      }
      case u'U':
      case u'X': {
        uint64_t v;
        // An Int32 is narrowed to 32 bits, so -1 prints as 4294967295 or FFFFFFFF. A 64-bit -1
        // gives sixteen F digits.
        if (k == Kind::Int32) v = static_cast<uint32_t>(arg.AsInt());
        else if (k == Kind::Int64) v = static_cast<uint64_t>(arg.AsInt());
        else if (isUnsigned) v = arg.AsUInt();
        else Invalid();
        String s = Digits(v, type == u'U' ? 10 : 16);
        ZeroPad(s, precision);
        return s;
      }
      case u'E':
      case u'F':
      case u'G':
      case u'N':
      case u'M': {
        if (!isFloat) Invalid();
        return FloatText(type, arg, precision);
      }
      case u'S': {
        String s;
        if (k == Kind::Text) s = String(arg.AsText());
        else if (k == Kind::Utf8) s = FromUtf8(arg.AsUtf8());
        else if (k == Kind::Char) s = String(1, arg.AsChar());
        else Invalid();
        if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(static_cast<size_t>(precision));
        return s;
      }
      case u'P': {
        if (k != Kind::Pointer) Invalid();
        String s = Digits(reinterpret_cast<uintptr_t>(arg.AsPointer()), 16);
        // Pads to two hex digits per pointer byte, e.g. 16 with 8-byte pointers.
        ZeroPad(s, static_cast<int>(sizeof(void*) * 2));
        return s;
      }
      default:
        Invalid();
    }
  }

  String FloatText(char16_t type, const FormatArg& arg, int precision) {
    const Kind k = arg.GetKind();
    // Currency with F, N or M goes to CurrToStrF directly. With E or G it is converted to long
    // double first.
    if (k == Kind::Curr && (type == u'F' || type == u'N' || type == u'M')) {
      const TFloatFormat ff = type == u'F' ? ffFixed : (type == u'N' ? ffNumber : ffCurrency);
      const int digits = precision >= 0 ? precision : (type == u'M' ? FSettings.CurrencyDecimals : 2);
      return CurrToStrF(arg.AsCurrency(), ff, digits, FSettings);
    }
    const long double v = k == Kind::Double       ? static_cast<long double>(arg.AsDouble())
                          : k == Kind::LongDouble ? arg.AsLongDouble()
                                                  : CurrToLongDouble(arg.AsCurrency());
    switch (type) {
      // E and G pass precision as significant digits, with at least 3 exponent digits. F, N and M
      // use 18 significant digits and pass precision as the number of decimals.
      case u'E': return FloatToStrF(v, ffExponent, precision >= 0 ? precision : 15, 3, FSettings);
      case u'G': return FloatToStrF(v, ffGeneral, precision >= 0 ? precision : 15, 3, FSettings);
      case u'F': return FloatToStrF(v, ffFixed, 18, precision >= 0 ? precision : 2, FSettings);
      case u'N': return FloatToStrF(v, ffNumber, 18, precision >= 0 ? precision : 2, FSettings);
      default:
        return FloatToStrF(v, ffCurrency, 18, precision >= 0 ? precision : FSettings.CurrencyDecimals, FSettings);
    }
  }

  StringView FFormat;
  const FormatArg* FArgs;
  size_t FCount;
  // A reference: the settings must outlive the Formatter, which each Format call builds and
  // discards within the call.
  const TFormatSettings& FSettings;
  size_t FNext = 0;
  String FOut;
};

}  // namespace

String Format(StringView format, const FormatArg* args, size_t count, const TFormatSettings& fs) {
  return Formatter(format, args, count, fs).Run();
}

String Format(StringView format, std::initializer_list<FormatArg> args, const TFormatSettings& fs) {
  return Format(format, args.begin(), args.size(), fs);
}

String Format(StringView format, std::initializer_list<FormatArg> args) {
  // Uses the process-wide settings from FormatSettings().
  return Format(format, args.begin(), args.size(), FormatSettings());
}

String Format(const char* utf8Format, std::initializer_list<FormatArg> args) {
  // A null UTF-8 format is treated as empty and gives an empty result.
  return Format(FromUtf8(utf8Format ? utf8Format : ""), args.begin(), args.size(), FormatSettings());
}

}  // namespace rtl
