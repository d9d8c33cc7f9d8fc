// TvynCustomMemTable, extraction: Extract turns each record of the current index
// that the record filter accepts into one line of text; GetRows copies a block of
// records into a [field][row] variant array.
//
// Extract holds the store lock for its whole walk (other threads' tables over
// the store wait) and points field access at each stored record through
// OverrideActiveRecordBuffer, put back on every way out. A formatted line takes
// one argument per field, of a kind fixed by the field's type (below); a null
// value under the item option N skips the record.
//
// GetRows moves the cursor: it ends after the last row read.
#include <cstdint>
#include <limits>
#include <vector>

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/Fields.h"
#include "memtable/filter/vynRestoreOnExit.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemResEng.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/StringList.h"
#include "rtl/Utf.h"
#include "rtl/Variant.h"

namespace vyn {

namespace {

// Keeps AStringList in update mode for the extraction.
class TUpdateScope {
 public:
  explicit TUpdateScope(rtl::TStrings& list) : FList(list) { FList.BeginUpdate(); }
  ~TUpdateScope() { FList.EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  rtl::TStrings& FList;
};

// The arguments of one formatted line. Texts live in Texts (reserved up front,
// so that the arguments' views of them stay valid).
struct TLineArguments {
  std::vector<rtl::String> Texts;
  std::vector<rtl::FormatArg> Args;

  void AddText(rtl::String text) {
    Texts.push_back(std::move(text));
    Args.emplace_back(rtl::StringView(Texts.back()));
  }
};

// A date-time value as text under the extraction options, or the real itself.
void AddReal(TLineArguments& line, db::TField* field, TvynifoOptions options,
             const rtl::TFormatSettings& fs) {
  const bool isNull = field->IsNull();
  const bool asText = options.Contains(mtifoAsDate) || options.Contains(mtifoAsTime) ||
                      options.Contains(mtifoAsDateTime);
  if (asText) {
    if (isNull) {
      line.AddText(rtl::String());
      return;
    }
    const rtl::TDateTime value = field->AsFloat();
    if (options.Contains(mtifoAsDate))
      line.AddText(rtl::DateToStr(value, fs));
    else if (options.Contains(mtifoAsTime))
      line.AddText(rtl::TimeToStr(value, fs));
    else
      line.AddText(rtl::DateTimeToStr(value, fs));
    return;
  }
  long double value = std::numeric_limits<long double>::quiet_NaN();
  if (!isNull) {
    if (auto* extended = dynamic_cast<db::TExtendedField*>(field))
      value = extended->AsExtended();
    else
      value = field->AsFloat();
  }
  line.Args.emplace_back(value);
}

// Adds field's argument; raises "Unsupported field type in Extract: " + ordinal.
void AddArgument(TLineArguments& line, db::TField* field, TvynifoOptions options,
                 const rtl::TFormatSettings& fs) {
  const bool isNull = field->IsNull();
  switch (field->DataType()) {
    case db::ftString: case db::ftMemo: case db::ftFixedChar: case db::ftWideString:
    case db::ftFixedWideChar: case db::ftWideMemo:
      line.AddText(isNull ? rtl::String() : field->AsWideString());
      return;
    case db::ftSmallint: case db::ftInteger: case db::ftWord: case db::ftAutoInc:
    case db::ftShortint: case db::ftByte:
      line.Args.emplace_back(isNull ? int32_t{0} : field->AsInteger());
      return;
    case db::ftLongWord:
      // Unsigned, so that values past 2^31 print as they are.
      line.Args.emplace_back(isNull ? uint32_t{0} : static_cast<uint32_t>(field->AsLargeInt()));
      return;
    case db::ftBoolean:
      line.Args.push_back(rtl::FormatArg::Boolean(field->AsBoolean()));
      return;
    case db::ftFloat: case db::ftDate: case db::ftTime: case db::ftDateTime:
    case db::ftExtended: case db::ftSingle:
      AddReal(line, field, options, fs);
      return;
    case db::ftCurrency:
      line.Args.emplace_back(isNull ? rtl::Currency{} : field->AsCurrency());
      return;
    case db::ftLargeint:
      line.Args.emplace_back(isNull ? int64_t{0} : field->AsLargeInt());
      return;
    default:
      throw EMemTableError(rtl::String(rtl::FromUtf8(SUnsupportedExtractType)) +
                           rtl::IntToStr(static_cast<int>(field->DataType())));
  }
}

}  // namespace

int TvynCustomMemTable::Extract(const rtl::String& AExtractFields, rtl::TStrings& AStringList,
                                const rtl::String& AFormat) {
  TUpdateScope update(AStringList);
  AStringList.Clear();
  if (!FIsOpen) return AStringList.Count();
  TvynFieldList list;
  list.Build(this, AExtractFields);
  const int n = list.Count();
  if (n == 0) return AStringList.Count();

  auto g = FCommon->Guard();
  TvynRestoreOnExit<PvynRecord> restore(FOverrideActiveRecordBuffer);
  TLineArguments line;
  for (int r = 0; r < FCurIndex->Count(); ++r) {
    PvynRecord record = FCurIndex->Reference(r);
    FOverrideActiveRecordBuffer = record;
    RecalcRecord(record);
    if (!FilterRecord(record, false)) continue;

    rtl::String text;
    if (!AFormat.empty()) {
      line.Texts.clear();
      line.Texts.reserve(static_cast<size_t>(n));
      line.Args.clear();
      bool skip = false;
      for (int i = 0; i < n && !skip; ++i) {
        db::TField* field = list.Fields(i);
        if (list.Options(i).Contains(mtifoIgnoreNull) && field->IsNull())
          skip = true;
        else
          AddArgument(line, field, list.Options(i), FFormatSettings);
      }
      if (skip) continue;
      text = rtl::Format(AFormat, line.Args.data(), line.Args.size(), FFormatSettings);
    } else {
      for (int i = 0; i < n; ++i) {
        if (i > 0) text += u' ';
        text += list.Fields(i)->AsString();
      }
    }
    AStringList.Add(text);
  }
  return AStringList.Count();
}

// --- GetRows ------------------------------------------------------------------------------------

namespace {

bool IsInteger(const rtl::Variant& v) { return rtl::VarIsOrdinal(v) && v.VarType() != rtl::varBoolean; }

db::TField* FieldByNumberOrError(db::TDataSet& table, int number) {
  db::TField* field = table.Fields().FieldByNumber(number);
  if (field == nullptr) db::DatabaseErrorFmt(db::SFieldNotFound, {rtl::IntToStr(number)}, &table);
  return field;
}

db::TField* FieldOf(db::TDataSet& table, const rtl::Variant& item, bool byNumber) {
  return byNumber ? FieldByNumberOrError(table, item.AsInteger()) : table.FieldByName(item.AsString());
}

}  // namespace

rtl::Variant TvynCustomMemTable::GetRows(int Rows, const rtl::Variant& Start,
                                         const rtl::Variant& Fields) {
  CheckActive();

  // 1. Where to start: empty, null or 0 stay; 1 first; 2 last; a bookmark this
  // table gave out (as a byte array) goes to its record, when it still can.
  // Last leaves Eof set while standing on the last record, which is then read.
  bool readLast = false;
  if (!rtl::VarIsEmptyOrNull(Start)) {
    if (IsInteger(Start) && Start.AsInt64() == 1) {
      First();
    } else if (IsInteger(Start) && Start.AsInt64() == 2) {
      Last();
      readLast = !IsEmpty();
    } else if (!(IsInteger(Start) && Start.AsInt64() == 0) && rtl::VarIsArray(Start)) {
      const db::TBookmark bookmark = rtl::VarToBytes(Start);
      if (BookmarkValid(bookmark)) {
        try {
          GotoBookmark(bookmark);
        } catch (const db::EDatabaseError&) {
          // A record outside the current view: the position stays.
        }
      }
    }
  }

  // 2. Every record from here on, or Rows of them.
  const int limit = Rows == -1 ? std::numeric_limits<int>::max() : std::max(Rows, 0);

  // 3. The fields.
  std::vector<db::TField*> fields;
  if (rtl::VarIsEmptyOrNull(Fields)) {
    for (db::TField* field : this->Fields()) fields.push_back(field);
  } else if (rtl::VarIsArray(Fields)) {
    const int low = rtl::VarArrayLowBound(Fields, 1);
    const int high = rtl::VarArrayHighBound(Fields, 1);
    const bool byNumber = high >= low && IsInteger(Fields.GetElement(low));
    for (int i = low; i <= high; ++i) fields.push_back(FieldOf(*this, Fields.GetElement(i), byNumber));
  } else {
    fields.push_back(FieldOf(*this, Fields, IsInteger(Fields)));
  }

  // 4. The rows.
  std::vector<rtl::Variant> values;  // row by row
  int rows = 0;
  while (rows < limit && (!Eof() || (rows == 0 && readLast))) {
    for (db::TField* field : fields) values.push_back(field->IsNull() ? rtl::Null() : field->AsVariant());
    ++rows;
    Next();
  }

  // 5. [field][row].
  const int fieldCount = static_cast<int>(fields.size());
  rtl::Variant result = rtl::VarArrayCreate({0, fieldCount - 1, 0, rows - 1}, rtl::varVariant);
  for (int row = 0; row < rows; ++row)
    for (int f = 0; f < fieldCount; ++f)
      result.SetElement(f, row, values[static_cast<size_t>(row) * fields.size() + static_cast<size_t>(f)]);
  return result;
}

}  // namespace vyn
