// TField: one column of a dataset as the rest of the system sees it.
//
// A field reads and writes its value through its dataset's record-buffer protocol:
// GetData/SetData hand the dataset a buffer in the field type's native form (see
// FieldClasses.h for the byte layout of each class), and the As* accessors convert
// between those bytes and the caller's type. A conversion a class does not support
// raises EDatabaseError "Cannot access field '%s' as type %s".
//
// Ownership: a field is a component owned by its Owner (a form, a dataset, ...).
// It is listed, not owned, by its dataset's TFields while DataSet() is set; the
// TFields list deletes the fields left in it when it is cleared or destroyed, and
// a field that is deleted first removes itself from that list.
//
// Invariants:
//  - DataSet() != nullptr  <=>  the field is in DataSet()->Fields() (top-level fields)
//    or in its ParentField()'s child list (fields of an object field).
//  - FieldNo() > 0 only for data fields bound to a field definition; calculated and
//    lookup fields have FieldNo() <= 0 and live in the calculation area at Offset().
//  - While OnValidate runs, reads of this field see the candidate value being
//    validated, not the record's stored value.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dataset/DBTypes.h"
#include "dataset/FieldType.h"
#include "rtl/Component.h"
#include "rtl/Set.h"
#include "rtl/StringTypes.h"
#include "rtl/ValueTypes.h"
#include "rtl/Variant.h"

namespace db {

using rtl::String;

class TDataSet;
class TObjectField;

enum TProviderFlag : uint8_t { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = rtl::TSet<TProviderFlag>;

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Whether a field was made by the dataset for its definitions (automatic) or
// declared by the application (persistent).
enum TFieldLifeCycle : uint8_t { lcAutomatic, lcPersistent };

class TField : public rtl::TComponent {
 public:
  using TFieldNotifyEvent = std::function<void(TField* sender)>;
  using TFieldGetTextEvent = std::function<void(TField* sender, String& text, bool displayText)>;
  using TFieldSetTextEvent = std::function<void(TField* sender, const String& text)>;

  explicit TField(rtl::TComponent* owner);
  ~TField() override;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // The class name as the platform spells it ("TStringField"); also used for the
  // "(Memo)"-style text of fields that have no text form.
  String ClassName() const override { return u"TField"; }
  // Changes the data type where the class serves several (string / fixed char,
  // blob subtypes); other classes ignore it.
  virtual void SetFieldType(TFieldType t) {}

  // --- identity and place -------------------------------------------------------
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& name);
  // Name including the parent object fields' names ("ADDR.CITY").
  String FullName() const;
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int fieldNo) { FFieldNo = fieldNo; }
  // Position in the dataset's Fields (or in the parent's child fields); -1 when none.
  int Index() const;
  void SetIndex(int index);
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind);
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  void SetSize(int size);
  // Offset of the value in the dataset's calculation area (calculated and lookup fields).
  int Offset() const { return FOffset; }
  void SetOffset(int offset) { FOffset = offset; }
  // Bytes of the native value buffer that GetData fills.
  virtual int DataSize() const { return 0; }
  virtual bool IsBlob() const { return false; }
  bool Calculated() const { return FFieldKind == fkCalculated; }
  void SetCalculated(bool value);
  bool Lookup() const { return FFieldKind == fkLookup; }
  void SetLookup(bool value);
  TFieldLifeCycle LifeCycle() const { return FLifeCycle; }
  void SetLifeCycle(TFieldLifeCycle value) { FLifeCycle = value; }
  TObjectField* ParentField() const { return FParentField; }
  void SetParentField(TObjectField* parent);

  // --- dataset ------------------------------------------------------------------
  TDataSet* DataSet() const { return FDataSet; }
  // Joins (or leaves, with nullptr) a dataset's Fields. Refused while either
  // dataset is open ("Cannot perform this operation on an open dataset").
  void SetDataSet(TDataSet* dataSet);
  // Called by the dataset when it opens (true) and closes (false).
  virtual void Bind(bool binding);
  bool CanModify() const;
  void FocusControl();

  // --- raw value ----------------------------------------------------------------
  // Copies the native value into buffer (when not null); false when the field is null.
  bool GetData(void* buffer, bool nativeFormat = true) const;
  // Stores buffer as the value (nullptr = null) through the dataset.
  void SetData(const void* buffer, bool nativeFormat = true);
  virtual bool IsNull() const;
  virtual void Clear();
  // Runs OnValidate with the candidate value buffer (nullptr = null).
  void Validate(const void* buffer);
  // Fires OnChange; the dataset calls it after a value change reached the record.
  void Change();

  // --- typed values -------------------------------------------------------------
  String AsString() const { return GetAsString(); }
  void SetAsString(const String& v) { SetAsStringImpl(v); }
  String AsWideString() const { return GetAsWideString(); }
  void SetAsWideString(const String& v) { SetAsWideStringImpl(v); }
  rtl::AnsiString AsAnsiString() const { return GetAsAnsiString(); }
  void SetAsAnsiString(const rtl::AnsiString& v) { SetAsAnsiStringImpl(v); }
  int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(int32_t v) { SetAsIntegerImpl(v); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t v) { SetAsLargeIntImpl(v); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double v) { SetAsFloatImpl(v); }
  rtl::Currency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(rtl::Currency v) { SetAsCurrencyImpl(v); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool v) { SetAsBooleanImpl(v); }
  rtl::TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(rtl::TDateTime v) { SetAsDateTimeImpl(v); }
  rtl::TBcd AsBCD() const { return GetAsBCD(); }
  void SetAsBCD(const rtl::TBcd& v) { SetAsBCDImpl(v); }
  rtl::TSQLTimeStamp AsSQLTimeStamp() const { return GetAsSQLTimeStamp(); }
  void SetAsSQLTimeStamp(const rtl::TSQLTimeStamp& v) { SetAsSQLTimeStampImpl(v); }
  std::vector<uint8_t> AsBytes() const { return GetAsBytes(); }
  void SetAsBytes(const std::vector<uint8_t>& v) { SetAsBytesImpl(v); }
  // Null for a null field; a null or empty variant clears the field.
  rtl::Variant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const rtl::Variant& v);
  rtl::Variant Value() const { return GetAsVariant(); }
  void SetValue(const rtl::Variant& v) { SetAsVariant(v); }
  // The value as it was before the current edit / as it will be posted.
  rtl::Variant OldValue() const;
  rtl::Variant NewValue() const;
  void SetNewValue(const rtl::Variant& v);

  // --- text ---------------------------------------------------------------------
  String DisplayText() const { return TextOf(true); }
  String Text() const { return TextOf(false); }
  void SetText(const String& text);

  // --- presentation and editing properties ---------------------------------------
  String DisplayName() const;  // DisplayLabel when set, else FieldName
  String DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& v) { FDisplayLabel = v == FFieldName ? String() : v; }
  // Characters shown; 0 stored means the class default (DefaultDisplayWidth).
  int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }
  void SetDisplayWidth(int v) { FDisplayWidth = v; }
  bool IsDisplayWidthStored() const { return FDisplayWidth > 0; }
  const String& EditMask() const { return FEditMask; }
  void SetEditMask(const String& v) { FEditMask = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool Required() const { return FRequired; }
  void SetRequired(bool v) { FRequired = v; }
  const String& DefaultExpression() const { return FDefaultExpression; }
  void SetDefaultExpression(const String& v) { FDefaultExpression = v; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v) { FAlignment = v; }
  TProviderFlags ProviderFlags() const { return FProviderFlags; }
  void SetProviderFlags(TProviderFlags v) { FProviderFlags = v; }
  const String& Origin() const { return FOrigin; }
  void SetOrigin(const String& v) { FOrigin = v; }
  // 8-bit text fields: whether values pass through the dataset's Translate.
  bool Transliterate() const { return FTransliterate; }
  void SetTransliterate(bool v) { FTransliterate = v; }

  // --- lookup -------------------------------------------------------------------
  const String& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& v) { FKeyFields = v; }
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* v);
  const String& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const String& v) { FLookupKeyFields = v; }
  const String& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const String& v) { FLookupResultField = v; }
  bool LookupCache() const { return FLookupCache; }
  void SetLookupCache(bool v) { FLookupCache = v; }
  // Computes a lookup field's value for the current record: the values of
  // KeyFields are looked up in LookupDataSet by LookupKeyFields, and the
  // LookupResultField of the match becomes the value (null when none matches).
  // REQUIRES: FieldKind() == fkLookup and the dataset is in dsCalcFields.
  void CalcLookupValue();

  // --- events -------------------------------------------------------------------
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  void SetDataType(TFieldType t) { FDataType = t; }
  void Notification(rtl::TComponent* component, rtl::TOperation operation) override;
  virtual int DefaultDisplayWidth() const { return 10; }
  // Raises "Cannot access field '%s' as type %s".
  [[noreturn]] void AccessError(const char* typeName) const;
  // Raises "Invalid value for field '%s'" style range errors.
  [[noreturn]] void RangeError(double value, double min, double max) const;
  // Size validation hook: raises for a size the class does not accept.
  virtual void CheckTypeSize(int size) const;
  // The text shown (displayText) or edited (!displayText) for the current value.
  virtual void GetText(String& text, bool displayText) const;
  virtual void SetTextImpl(const String& text) { SetAsStringImpl(text); }
  // The "(Memo)"-style description for fields without text form.
  String ClassDesc() const;
  void CheckLookupSetup() const;

  virtual String GetAsString() const;
  virtual void SetAsStringImpl(const String& v);
  virtual String GetAsWideString() const { return GetAsString(); }
  virtual void SetAsWideStringImpl(const String& v) { SetAsStringImpl(v); }
  virtual rtl::AnsiString GetAsAnsiString() const;
  virtual void SetAsAnsiStringImpl(const rtl::AnsiString& v);
  virtual int32_t GetAsInteger() const { AccessError("Integer"); }
  virtual void SetAsIntegerImpl(int32_t) { AccessError("Integer"); }
  virtual int64_t GetAsLargeInt() const { AccessError("LargeInt"); }
  virtual void SetAsLargeIntImpl(int64_t) { AccessError("LargeInt"); }
  virtual double GetAsFloat() const { AccessError("Float"); }
  virtual void SetAsFloatImpl(double) { AccessError("Float"); }
  virtual rtl::Currency GetAsCurrency() const;
  virtual void SetAsCurrencyImpl(rtl::Currency v);
  virtual bool GetAsBoolean() const { AccessError("Boolean"); }
  virtual void SetAsBooleanImpl(bool) { AccessError("Boolean"); }
  virtual rtl::TDateTime GetAsDateTime() const { AccessError("DateTime"); }
  virtual void SetAsDateTimeImpl(rtl::TDateTime) { AccessError("DateTime"); }
  virtual rtl::TBcd GetAsBCD() const { AccessError("BCD"); }
  virtual void SetAsBCDImpl(const rtl::TBcd&) { AccessError("BCD"); }
  virtual rtl::TSQLTimeStamp GetAsSQLTimeStamp() const { AccessError("SQLTimeStamp"); }
  virtual void SetAsSQLTimeStampImpl(const rtl::TSQLTimeStamp&) { AccessError("SQLTimeStamp"); }
  virtual std::vector<uint8_t> GetAsBytes() const;
  virtual void SetAsBytesImpl(const std::vector<uint8_t>& v);
  virtual rtl::Variant GetAsVariant() const { AccessError("Variant"); }
  // A non-null variant's value (null/empty were handled by SetAsVariant).
  virtual void SetVarValue(const rtl::Variant&) { AccessError("Variant"); }

 private:
  friend class TFields;
  friend class TObjectField;
  String TextOf(bool displayText) const;
  void RemoveFromDataSet();
  // Gives an object field's children (recursively) this field's dataset.
  void SyncChildDataSets();

  TDataSet* FDataSet = nullptr;
  TObjectField* FParentField = nullptr;
  TDataSet* FLookupDataSet = nullptr;
  String FFieldName;
  String FDisplayLabel;
  String FEditMask;
  String FDefaultExpression;
  String FOrigin;
  String FKeyFields;
  String FLookupKeyFields;
  String FLookupResultField;
  int FFieldNo = 0;
  int FSize = 0;
  int FOffset = 0;
  int FDisplayWidth = 0;
  TFieldType FDataType = ftUnknown;
  TFieldKind FFieldKind = fkData;
  TFieldLifeCycle FLifeCycle = lcPersistent;
  TAlignment FAlignment = taLeftJustify;
  TProviderFlags FProviderFlags{pfInWhere, pfInUpdate};
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FTransliterate = false;
  bool FLookupCache = false;
  // Set while OnValidate runs: GetData then reads FValueBuffer.
  bool FValidating = false;
  const void* FValueBuffer = nullptr;
};

}  // namespace db
