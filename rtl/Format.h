// Format(): the platform's "%" directive formatting.
//
// Directive: "%" [index ":"] ["-"] [width] ["." precision] type, where index,
// width and precision are decimal numbers or "*" (taken from the next
// argument, which must be an integer). Types:
//   d  signed decimal (integers); precision = minimum digits
//   u  unsigned decimal (negative 32-bit ints read as 32-bit unsigned)
//   x  upper-case hexadecimal; precision = minimum digits
//   e  scientific, precision = significant digits (default 15), "E+000"
//   f  fixed, precision = decimals (default 2)
//   g  general, precision = significant digits (default 15)
//   n  like f with thousand separators
//   m  currency, precision default CurrencyDecimals
//   p  pointer, 16 upper-case hex digits
//   s  text (strings and single characters); precision = maximum length
// A boolean (FormatArg::Boolean) is accepted as an argument but, as on the
// platform, no directive takes it: it raises the invalid-format error when a
// directive reaches it, and nothing when no directive does.
// "%%" is a percent sign. An index sets the argument used by this directive;
// the following directives continue after it. Width pads with blanks on the
// left, or on the right with "-".
// Errors: EConvertError "Format '%s' invalid or incompatible with argument"
// for a bad directive or an argument of the wrong kind, and
// "No argument for format '%s'" when the arguments run out.
//
// FormatArg refers to, and does not copy, the text it was built from; the
// initializer_list of a call keeps temporaries alive for the call.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "rtl/FormatSettings.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTypes.h"

namespace rtl {

class FormatArg {
 public:
  enum class Kind { Int32, Int64, UInt32, UInt64, Double, LongDouble, Curr, Text, Utf8, Char, Pointer, Bool };

  template <typename T>
    requires(std::signed_integral<T> && !std::same_as<T, char> && sizeof(T) <= 4)
  FormatArg(T v) : FKind(Kind::Int32), FInt(v) {}
  template <typename T>
    requires(std::signed_integral<T> && sizeof(T) == 8)
  FormatArg(T v) : FKind(Kind::Int64), FInt(v) {}
  template <typename T>
    requires(std::unsigned_integral<T> && !std::same_as<T, bool> && !std::same_as<T, char16_t> &&
             !std::same_as<T, char8_t> && !std::same_as<T, char32_t> && sizeof(T) <= 4)
  FormatArg(T v) : FKind(Kind::UInt32), FUInt(v) {}
  template <typename T>
    requires(std::unsigned_integral<T> && sizeof(T) == 8)
  FormatArg(T v) : FKind(Kind::UInt64), FUInt(v) {}
  FormatArg(bool) = delete;  // the platform has no directive for booleans
  // A boolean argument, made only on purpose (see the header comment).
  static FormatArg Boolean(bool v) {
    FormatArg a(int32_t{0});
    a.FKind = Kind::Bool;
    a.FBool = v;
    return a;
  }
  FormatArg(float v) : FKind(Kind::Double), FDouble(v) {}
  FormatArg(double v) : FKind(Kind::Double), FDouble(v) {}
  FormatArg(long double v) : FKind(Kind::LongDouble), FLongDouble(v) {}
  FormatArg(Currency v) : FKind(Kind::Curr), FInt(v.Value) {}
  FormatArg(const String& s) : FKind(Kind::Text), FText(s) {}
  FormatArg(StringView s) : FKind(Kind::Text), FText(s) {}
  FormatArg(const char16_t* s) : FKind(Kind::Text), FText(s ? StringView(s) : StringView()) {}
  FormatArg(char16_t c) : FKind(Kind::Char), FChar(c) {}
  FormatArg(char c) : FKind(Kind::Char), FChar(static_cast<unsigned char>(c)) {}
  // 8-bit texts are read as UTF-8.
  FormatArg(const std::string& s) : FKind(Kind::Utf8), FUtf8(s) {}
  FormatArg(std::string_view s) : FKind(Kind::Utf8), FUtf8(s) {}
  FormatArg(const char* s) : FKind(Kind::Utf8), FUtf8(s ? std::string_view(s) : std::string_view()) {}
  FormatArg(const void* p) : FKind(Kind::Pointer), FPointer(p) {}

  Kind GetKind() const { return FKind; }
  int64_t AsInt() const { return FInt; }
  uint64_t AsUInt() const { return FUInt; }
  double AsDouble() const { return FDouble; }
  long double AsLongDouble() const { return FLongDouble; }
  Currency AsCurrency() const { return Currency::FromRaw(FInt); }
  StringView AsText() const { return FText; }
  std::string_view AsUtf8() const { return FUtf8; }
  char16_t AsChar() const { return FChar; }
  const void* AsPointer() const { return FPointer; }
  bool AsBool() const { return FBool; }

 private:
  Kind FKind;
  union {
    int64_t FInt;
    uint64_t FUInt;
    double FDouble;
    long double FLongDouble;
    StringView FText;
    std::string_view FUtf8;
    char16_t FChar;
    const void* FPointer;
    bool FBool;
  };
};

String Format(StringView format, std::initializer_list<FormatArg> args);
String Format(StringView format, std::initializer_list<FormatArg> args, const TFormatSettings& fs);
String Format(StringView format, const FormatArg* args, size_t count, const TFormatSettings& fs);
// Format given in UTF-8 source text.
String Format(const char* utf8Format, std::initializer_list<FormatArg> args);

}  // namespace rtl
