// The texts by which the binary snapshot names field types and field kinds.
#include <iterator>

#include "streamformats/vynMemBinaryStreamFormat.h"

namespace vyn {

namespace {

// Indexed by the type ordinal. Two texts occur twice ("SQLTimeStamp" at 36 and
// 40, "String" at 1 and 41); a reader takes the first, so 40 and 41 read back
// as 36 and 1.
constexpr const char16_t* kTypeNames[] = {
    u"Unknown", u"String", u"SmallInt", u"Integer", u"Word", u"Boolean", u"Float",
    u"Currency", u"BCD", u"Date", u"Time", u"DateTime", u"Bytes", u"VarBytes", u"AutoInc",
    u"Blob", u"Memo", u"Graphic", u"FmtMemo", u"ParadoxOle", u"dBaseOle", u"TypedBinary",
    u"Cursor", u"FixedChar", u"WideString", u"LargeInt", u"ADT", u"Array", u"Reference",
    u"DataSet", u"HugeBlob", u"HugeClob", u"Variant", u"Interface", u"Dispatch", u"Guid",
    u"SQLTimeStamp", u"FMTBcdField", u"FixedWideChar", u"WideMemo", u"SQLTimeStamp",
    u"String", u"LongWord", u"ShortInt", u"Byte", u"Extended", u"Connection", u"Params",
    u"Stream", u"SQLTimeStampOffset", u"Object", u"Single"};
static_assert(std::size(kTypeNames) == db::kFieldTypeCount);

constexpr const char16_t* kKindNames[] = {u"Data", u"Calculated", u"Lookup", u"InternalCalc",
                                          u"Aggregate"};

}  // namespace

const char16_t* BinaryFieldTypeName(int t) {
  if (t < 0 || t >= static_cast<int>(std::size(kTypeNames))) return u"";
  return kTypeNames[t];
}

int BinaryFieldTypeFromName(rtl::StringView text) {
  for (int t = 0; t < static_cast<int>(std::size(kTypeNames)); ++t)
    if (text == kTypeNames[t]) return t;
  return -1;
}

const char16_t* BinaryFieldKindName(db::TFieldKind kind) {
  const size_t k = static_cast<size_t>(kind);
  return k < std::size(kKindNames) ? kKindNames[k] : kKindNames[0];
}

db::TFieldKind BinaryFieldKindFromName(rtl::StringView text) {
  for (size_t k = 0; k < std::size(kKindNames); ++k)
    if (text == kKindNames[k]) return static_cast<db::TFieldKind>(k);
  return db::fkData;
}

}  // namespace vyn
