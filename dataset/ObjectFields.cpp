// Object fields (ADT and array), the aggregate field and the type -> class registry.
#include "dataset/DBError.h"
#include "dataset/FieldClasses.h"
#include "rtl/FloatText.h"

namespace db {

// ---------------------------------------------------------------- TObjectField -----

TObjectField::TObjectField(rtl::TComponent* owner, TFieldType type)
    : TField(owner), FFields(std::make_unique<TFields>(nullptr)) {
  // The child field list is created without an owner; the data type comes from the subclass, ftADT
  // for TADTField and ftArray for TArrayField.
  SetDataType(type);
}

// Empties the child list before the unique_ptr destroys the list itself.
TObjectField::~TObjectField() { FFields->Clear(); }

// A null object gives a Null variant; otherwise each child's value goes into one variant array in
// list order, so an ADT whose children hold 5 and "x" yields the array [5, "x"].
rtl::Variant TObjectField::GetAsVariant() const {
  if (IsNull()) return rtl::Variant::Null();
  std::vector<rtl::Variant> values;
  values.reserve(static_cast<size_t>(FFields->Count()));
  for (TField* f : *FFields) values.push_back(f->AsVariant());
  return rtl::VarArrayOf(values);
}

// Only variant arrays are accepted. Children are assigned pairwise from the array's low bound
// until either side runs out: with bounds 1..2 and three children, children 0 and 1 take elements
// 1 and 2, and child 2 keeps its value; extra elements are ignored.
void TObjectField::SetVarValue(const rtl::Variant& v) {
  if (!v.IsArray()) AccessError("Variant");
  int lo = rtl::VarArrayLowBound(v, 1);
  int hi = rtl::VarArrayHighBound(v, 1);
  for (int i = 0; i < FFields->Count() && lo + i <= hi; ++i)
    FFields->Fields(i)->SetAsVariant(v.GetElement(lo + i));
}

// The text is the class description, whatever the value and the display flag.
void TObjectField::GetText(String& text, bool) const { text = ClassDesc(); }

TADTField::TADTField(rtl::TComponent* owner) : TObjectField(owner, ftADT) {}

// Arrays start with 10 elements; CheckTypeSize rejects only negative sizes, so 0 is allowed.
TArrayField::TArrayField(rtl::TComponent* owner) : TObjectField(owner, ftArray) { SetSize(10); }

void TArrayField::CheckTypeSize(int size) const {
  if (size < 0) DatabaseError("Invalid field size");
}

// ---------------------------------------------------------------- TAggregateField --

TAggregateField::TAggregateField(rtl::TComponent* owner) : TField(owner) {
  SetFieldKind(fkAggregate);
}

void TAggregateField::GetText(String& text, bool displayText) const {
  if (IsNull()) { text.clear(); return; }
  // The display format applies only to display text of a numeric value; edit text and non-numeric
  // values go through VarToStr unformatted.
  if (displayText && !FDisplayFormat.empty() && rtl::VarIsNumeric(FValue))
    text = rtl::FormatFloat(FDisplayFormat, FValue.AsDouble());
  else text = rtl::VarToStr(FValue);
}

String TAggregateField::GetAsString() const { return IsNull() ? String() : rtl::VarToStr(FValue); }

// Null reads as 0.0, so AsFloat cannot tell null from zero.
double TAggregateField::GetAsFloat() const { return IsNull() ? 0.0 : FValue.AsDouble(); }

// ---------------------------------------------------------------- registry --------

namespace {

// One instantiation per class gives a plain function usable as a TFieldFactory, returning a new
// field for the given owner.
template <typename T>
TField* Make(rtl::TComponent* owner) {
  return new T(owner);
}

}  // namespace

// Several types share one class, for example all blob-like types map to TBlobField; any type not
// listed gives nullptr.
TFieldFactory DefaultFieldClass(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftOraInterval: return &Make<TStringField>;
    case ftWideString: case ftFixedWideChar: return &Make<TWideStringField>;
    case ftGuid: return &Make<TGuidField>;
    case ftSmallint: return &Make<TSmallintField>;
    case ftInteger: return &Make<TIntegerField>;
    case ftWord: return &Make<TWordField>;
    case ftShortint: return &Make<TShortintField>;
    case ftByte: return &Make<TByteField>;
    case ftLongWord: return &Make<TLongWordField>;
    case ftAutoInc: return &Make<TAutoIncField>;
    case ftLargeint: return &Make<TLargeintField>;
    case ftBoolean: return &Make<TBooleanField>;
    case ftFloat: return &Make<TFloatField>;
    case ftCurrency: return &Make<TCurrencyField>;
    case ftExtended: return &Make<TExtendedField>;
    case ftBCD: return &Make<TBCDField>;
    case ftFMTBcd: return &Make<TFMTBCDField>;
    case ftDate: return &Make<TDateField>;
    case ftTime: return &Make<TTimeField>;
    case ftDateTime: return &Make<TDateTimeField>;
    case ftTimeStamp: case ftOraTimeStamp: return &Make<TSQLTimeStampField>;
    case ftBytes: return &Make<TBytesField>;
    case ftVarBytes: return &Make<TVarBytesField>;
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
      return &Make<TBlobField>;
    case ftMemo: case ftFmtMemo: case ftOraClob: return &Make<TMemoField>;
    case ftWideMemo: return &Make<TWideMemoField>;
    case ftGraphic: return &Make<TGraphicField>;
    case ftADT: return &Make<TADTField>;
    case ftArray: return &Make<TArrayField>;
    default: return nullptr;
  }
}

// Because types share classes, the actual type is set after construction: ftFixedChar yields a
// TStringField built as ftString, whose SetFieldType then switches it to ftFixedChar and turns on
// FFixedChar. Types without a class give nullptr, and nothing is created.
TField* CreateFieldOfType(TFieldType t, rtl::TComponent* owner) {
  TFieldFactory factory = DefaultFieldClass(t);
  if (!factory) return nullptr;
  TField* f = factory(owner);
  f->SetFieldType(t);
  return f;
}

// True for the listed text, byte, BCD, array, blob and memo types; every other type, including
// ftGuid and ftADT, gives false.
bool FieldTypeHasSize(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftOraInterval:
    case ftBytes: case ftVarBytes: case ftBCD: case ftFMTBcd: case ftArray:
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

}  // namespace db
