// TvynExprProgram, the functions of filter expressions: UPPER, LOWER, TRIM,
// TRIMLEFT, TRIMRIGHT, SUBSTRING, GETDATE, YEAR .. SECOND, DATE and TIME.
//
// The argument list is the value of the function's first list element: one
// value for a single argument, an array for several. A null text or date
// argument gives null. DATE and TIME with a second argument read the text with
// that format in a copy of the table's format settings.
#include <cmath>

#include "memtable/filter/vynExprNodes.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemTypes.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"

namespace vyn::expr {

namespace {

bool IsNullish(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

[[noreturn]] void RaiseParam(const rtl::String& name) {
  throw EMemTableFilterError(
      rtl::Format(rtl::String(u"Invalid or missing parameter for function %s"), {name}));
}

// Argument i (0-based) of an argument list value; empty when absent.
rtl::Variant Arg(const rtl::Variant& args, int i) {
  if (!args.IsArray()) return i == 0 ? args : rtl::Variant();
  const int lo = rtl::VarArrayLowBound(args, 1);
  if (lo + i > rtl::VarArrayHighBound(args, 1)) return rtl::Variant();
  return args.GetElement(lo + i);
}

int ArgCount(const rtl::Variant& args) {
  if (!args.IsArray()) return IsNullish(args) ? 0 : 1;
  return rtl::VarArrayHighBound(args, 1) - rtl::VarArrayLowBound(args, 1) + 1;
}

rtl::TDateTime AsDateTime(const rtl::Variant& v) { return rtl::VarToDateTime(v); }

// The separator a date or time format uses between its parts: the first
// character that is not a letter (so "dd.mm.yyyy" reads "04.03.2015" whatever
// the table's own separator is); `fallback` when there is none.
char16_t SeparatorOf(const rtl::String& format, char16_t fallback) {
  for (char16_t c : format) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!letter && c != u' ') return c;
  }
  return fallback;
}

enum TDatePart { dpYear, dpMonth, dpDay, dpHour, dpMinute, dpSecond };

rtl::Variant DatePart(const rtl::Variant& v, TDatePart part) {
  if (IsNullish(v)) return rtl::Null();
  const rtl::TDateTime dt = AsDateTime(v);
  uint16_t a = 0, b = 0, c = 0, d = 0;
  if (part <= dpDay) {
    rtl::DecodeDate(dt, a, b, c);
    return rtl::Variant(static_cast<int>(part == dpYear ? a : part == dpMonth ? b : c));
  }
  rtl::DecodeTime(dt, a, b, c, d);
  return rtl::Variant(static_cast<int>(part == dpHour ? a : part == dpMinute ? b : c));
}

}  // namespace

rtl::Variant TvynExprProgram::EvalFunction(TExprNode& node) {
  const rtl::Variant args = node.A >= 0 ? Eval(node.A) : rtl::Variant();
  const rtl::String name = rtl::UpperCase(node.Name);
  const rtl::Variant first = Arg(args, 0);

  if (name == u"UPPER" || name == u"LOWER" || name == u"TRIM" || name == u"TRIMLEFT" ||
      name == u"TRIMRIGHT") {
    if (IsNullish(first)) return rtl::Null();
    const rtl::String text = rtl::VarToStr(first);
    if (name == u"UPPER") return rtl::Variant(rtl::UpperCase(text));
    if (name == u"LOWER") return rtl::Variant(rtl::LowerCase(text));
    if (name == u"TRIM") return rtl::Variant(rtl::Trim(text));
    if (name == u"TRIMLEFT") return rtl::Variant(rtl::TrimLeft(text));
    return rtl::Variant(rtl::TrimRight(text));
  }
  if (name == u"SUBSTRING") {
    if (!args.IsArray()) RaiseParam(node.Name);
    if (IsNullish(first)) return rtl::Null();
    const rtl::String text = rtl::VarToStr(first);
    const rtl::Variant startArg = Arg(args, 1);
    const rtl::Variant countArg = Arg(args, 2);
    if (IsNullish(startArg)) RaiseParam(node.Name);
    int64_t start = startArg.AsInt64();
    int64_t count = IsNullish(countArg) ? 0 : countArg.AsInt64();
    if (start < 1) start = 1;
    if (start > static_cast<int64_t>(text.size())) return rtl::Variant(rtl::String());
    const size_t from = static_cast<size_t>(start - 1);
    const size_t n = count <= 0 ? rtl::String::npos : static_cast<size_t>(count);
    return rtl::Variant(text.substr(from, n));
  }
  if (name == u"GETDATE") return rtl::Variant::Date(rtl::Now());
  if (name == u"YEAR") return DatePart(first, dpYear);
  if (name == u"MONTH") return DatePart(first, dpMonth);
  if (name == u"DAY") return DatePart(first, dpDay);
  if (name == u"HOUR") return DatePart(first, dpHour);
  if (name == u"MINUTE") return DatePart(first, dpMinute);
  if (name == u"SECOND") return DatePart(first, dpSecond);
  if (name == u"DATE" || name == u"TIME") {
    const bool isDate = name == u"DATE";
    if (ArgCount(args) >= 2) {
      const rtl::Variant format = Arg(args, 1);
      if (IsNullish(first) || IsNullish(format)) RaiseParam(node.Name);
      rtl::TFormatSettings fs = FTable->FormatSettings();
      rtl::TDateTime dt = 0;
      bool ok;
      if (isDate) {
        fs.ShortDateFormat = rtl::VarToStr(format);
        fs.DateSeparator = SeparatorOf(fs.ShortDateFormat, fs.DateSeparator);
        ok = rtl::TryStrToDate(rtl::VarToStr(first), dt, fs);
      } else {
        fs.ShortTimeFormat = rtl::VarToStr(format);
        fs.TimeSeparator = SeparatorOf(fs.ShortTimeFormat, fs.TimeSeparator);
        ok = rtl::TryStrToTime(rtl::VarToStr(first), dt, fs);
      }
      if (!ok) RaiseParam(node.Name);
      return rtl::Variant::Date(dt);
    }
    if (IsNullish(first)) return rtl::Null();
    const double value = rtl::VarIsStr(first) ? AsDateTime(first) : first.AsDouble();
    if (isDate) return rtl::Variant(static_cast<long long>(std::trunc(value)));
    return rtl::Variant(value - std::trunc(value));
  }
  throw EMemTableFilterError(
      rtl::Format(rtl::String(u"Invalid function name %s"), {node.Name}));
}

}  // namespace vyn::expr
