// The field classes, one per data type, and the registry that picks the class for
// a field definition's type (DefaultFieldClass).
//
// Native value buffers (what GetData fills and SetData takes; little-endian):
//   TStringField      ftString/ftFixedChar   Size + 1 bytes: ANSI-code-page text, zero-terminated
//   TGuidField        ftGuid                 39 bytes: "{...}" (38 chars) + zero
//   TWideStringField  ftWideString/FixedWide (Size + 1) * 2 bytes: UTF-16 text, zero-terminated
//   TSmallintField    ftSmallint             int16      TWordField ftWord uint16
//   TIntegerField     ftInteger              int32      TAutoIncField ftAutoInc int32
//   TShortintField    ftShortint             int32 (the value -128..127 widened)
//   TByteField        ftByte                 int32 (the value 0..255 widened)
//   TLongWordField    ftLongWord             uint32     TLargeintField ftLargeint int64
//   TBooleanField     ftBoolean              16-bit: 0 = False, anything else = True
//   TFloatField       ftFloat                double     TCurrencyField ftCurrency double
//   TExtendedField    ftExtended             10-byte x87 extended real
//   TBCDField         ftBCD                  TBcd (34 bytes)   TFMTBCDField ftFMTBcd TBcd
//   TDateField        ftDate                 int32 day number (TTimeStamp.Date, 1 = 0001-01-01)
//   TTimeField        ftTime                 int32 milliseconds since midnight
//   TDateTimeField    ftDateTime             double milliseconds since 0001-01-01 00:00
//   TSQLTimeStampField ftTimeStamp           TSQLTimeStamp (16 bytes)
//   TBytesField       ftBytes                Size bytes
//   TVarBytesField    ftVarBytes             uint16 length + Size bytes
//   TBlobField & co.  blob types             none: values go through DataSet()->CreateBlobStream
//   TADTField/TArrayField                    none: only the null state; values are the children's
#pragma once

#include <memory>

#include "dataset/Field.h"
#include "dataset/Fields.h"

namespace rtl {
class TStream;
}

namespace db {

// ---------------------------------------------------------------- text ------------

class TStringField : public TField {
 public:
  explicit TStringField(rtl::TComponent* owner);
  String ClassName() const override { return u"TStringField"; }
  void SetFieldType(TFieldType t) override;
  int DataSize() const override { return Size() + 1; }
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool v);
  // The raw ANSI value (transliteration aside); false when null.
  bool GetValue(rtl::AnsiString& value) const;

 protected:
  TStringField(rtl::TComponent* owner, TFieldType type, int size);
  int DefaultDisplayWidth() const override { return Size(); }
  void CheckTypeSize(int size) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  rtl::AnsiString GetAsAnsiString() const override;
  void SetAsAnsiStringImpl(const rtl::AnsiString& v) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(int32_t v) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(int64_t v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanImpl(bool v) override;
  rtl::TDateTime GetAsDateTime() const override;
  void SetAsDateTimeImpl(rtl::TDateTime v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  bool FFixedChar = false;
};

class TGuidField : public TStringField {
 public:
  explicit TGuidField(rtl::TComponent* owner);
  String ClassName() const override { return u"TGuidField"; }
  void SetFieldType(TFieldType) override {}

 protected:
  void CheckTypeSize(int size) const override;
};

class TWideStringField : public TField {
 public:
  explicit TWideStringField(rtl::TComponent* owner);
  String ClassName() const override { return u"TWideStringField"; }
  void SetFieldType(TFieldType t) override;
  int DataSize() const override { return (Size() + 1) * 2; }
  bool FixedChar() const { return DataType() == ftFixedWideChar; }
  void SetFixedChar(bool v) { SetDataType(v ? ftFixedWideChar : ftWideString); }
  bool GetValue(String& value) const;

 protected:
  int DefaultDisplayWidth() const override { return Size(); }
  void CheckTypeSize(int size) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(int32_t v) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(int64_t v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanImpl(bool v) override;
  rtl::TDateTime GetAsDateTime() const override;
  void SetAsDateTimeImpl(rtl::TDateTime v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;
};

// ---------------------------------------------------------------- numbers ---------

// Right-aligned numbers with DisplayFormat (shown) and EditFormat (edited; falls
// back to DisplayFormat) in the FormatFloat syntax.
class TNumericField : public TField {
 public:
  String ClassName() const override { return u"TNumericField"; }
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& v) { FDisplayFormat = v; }
  const String& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& v) { FEditFormat = v; }

 protected:
  explicit TNumericField(rtl::TComponent* owner);
  // The format for GetText, or empty for the plain text.
  const String& TextFormat(bool displayText) const;

 private:
  String FDisplayFormat;
  String FEditFormat;
};

// Integer fields up to 32 bits. MinValue/MaxValue of 0 and 0 mean "the type's range".
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(rtl::TComponent* owner);
  String ClassName() const override { return u"TIntegerField"; }
  int DataSize() const override { return 4; }
  int32_t MinValue() const { return FMinValue; }
  void SetMinValue(int32_t v) { FMinValue = v; }
  int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t v) { FMaxValue = v; }
  bool GetValue(int64_t& value) const;

 protected:
  TIntegerField(rtl::TComponent* owner, TFieldType type, int64_t minRange, int64_t maxRange);
  void CheckRange(int64_t value) const;
  // Reads / writes the native buffer of the concrete width.
  virtual int64_t DecodeValue(const uint8_t* buffer) const;
  virtual void EncodeValue(int64_t value, uint8_t* buffer) const;
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(int32_t v) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(int64_t v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;
  void SetValue64(int64_t v);

 private:
  int64_t FMinRange;
  int64_t FMaxRange;
  int32_t FMinValue = 0;
  int32_t FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(rtl::TComponent* owner);
  String ClassName() const override { return u"TSmallintField"; }
  int DataSize() const override { return 2; }

 protected:
  int64_t DecodeValue(const uint8_t* buffer) const override;
  void EncodeValue(int64_t value, uint8_t* buffer) const override;
  rtl::Variant GetAsVariant() const override;
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(rtl::TComponent* owner);
  String ClassName() const override { return u"TWordField"; }
  int DataSize() const override { return 2; }

 protected:
  int64_t DecodeValue(const uint8_t* buffer) const override;
  void EncodeValue(int64_t value, uint8_t* buffer) const override;
  rtl::Variant GetAsVariant() const override;
};

class TShortintField : public TIntegerField {
 public:
  explicit TShortintField(rtl::TComponent* owner);
  String ClassName() const override { return u"TShortintField"; }

 protected:
  rtl::Variant GetAsVariant() const override;
};

class TByteField : public TIntegerField {
 public:
  explicit TByteField(rtl::TComponent* owner);
  String ClassName() const override { return u"TByteField"; }

 protected:
  rtl::Variant GetAsVariant() const override;
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(rtl::TComponent* owner);
  String ClassName() const override { return u"TAutoIncField"; }
};

// 32-bit unsigned; its range check uses 0 .. 4294967295.
class TLongWordField : public TIntegerField {
 public:
  explicit TLongWordField(rtl::TComponent* owner);
  String ClassName() const override { return u"TLongWordField"; }

 protected:
  int64_t DecodeValue(const uint8_t* buffer) const override;
  void EncodeValue(int64_t value, uint8_t* buffer) const override;
  rtl::Variant GetAsVariant() const override;
};

class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(rtl::TComponent* owner);
  String ClassName() const override { return u"TLargeintField"; }
  int DataSize() const override { return 8; }
  int64_t MinValue() const { return FMinValue; }
  void SetMinValue(int64_t v) { FMinValue = v; }
  int64_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int64_t v) { FMaxValue = v; }
  bool GetValue(int64_t& value) const;

 protected:
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(int32_t v) override { SetAsLargeIntImpl(v); }
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(int64_t v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  int64_t FMinValue = 0;
  int64_t FMaxValue = 0;
};

// Floating point. Currency switches the text to the currency format; Precision is
// the number of significant digits shown (default 15). MinValue/MaxValue of 0 and 0
// mean "no range check".
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(rtl::TComponent* owner);
  String ClassName() const override { return u"TFloatField"; }
  int DataSize() const override { return 8; }
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool v) { FCurrency = v; }
  int Precision() const { return FPrecision; }
  void SetPrecision(int v);
  double MinValue() const { return FMinValue; }
  void SetMinValue(double v) { FMinValue = v; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double v) { FMaxValue = v; }

 protected:
  TFloatField(rtl::TComponent* owner, TFieldType type);
  virtual bool ReadDouble(long double& value) const;
  virtual void WriteDouble(long double value);
  void CheckRange(long double value) const;
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(int32_t v) override { SetAsFloatImpl(v); }
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(int64_t v) override { SetAsFloatImpl(static_cast<double>(v)); }
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override;
  rtl::Currency GetAsCurrency() const override;
  void SetAsCurrencyImpl(rtl::Currency v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  bool FCurrency = false;
  int FPrecision = 15;
  double FMinValue = 0;
  double FMaxValue = 0;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(rtl::TComponent* owner);
  String ClassName() const override { return u"TCurrencyField"; }
};

// The 10-byte extended real; values keep their long double precision.
class TExtendedField : public TFloatField {
 public:
  explicit TExtendedField(rtl::TComponent* owner);
  String ClassName() const override { return u"TExtendedField"; }
  int DataSize() const override { return 10; }
  long double AsExtended() const;
  void SetAsExtended(long double v);

 protected:
  bool ReadDouble(long double& value) const override;
  void WriteDouble(long double value) override;
};

// Fixed-point decimal stored as TBcd; the value is a Currency (4 decimals at most).
// Size = digits after the decimal point (default 4); Precision = total digits
// (0 = 32). MinValue/MaxValue of 0 and 0 mean "no range check".
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(rtl::TComponent* owner);
  String ClassName() const override { return u"TBCDField"; }
  int DataSize() const override { return 34; }
  int Precision() const { return FPrecision; }
  void SetPrecision(int v);
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool v) { FCurrency = v; }
  rtl::Currency MinValue() const { return FMinValue; }
  void SetMinValue(rtl::Currency v) { FMinValue = v; }
  rtl::Currency MaxValue() const { return FMaxValue; }
  void SetMaxValue(rtl::Currency v) { FMaxValue = v; }

 protected:
  TBCDField(rtl::TComponent* owner, TFieldType type);
  void CheckTypeSize(int size) const override;
  bool ReadCurr(rtl::Currency& value) const;
  void WriteCurr(rtl::Currency value);
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(int32_t v) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(int64_t v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override;
  rtl::Currency GetAsCurrency() const override;
  void SetAsCurrencyImpl(rtl::Currency v) override;
  rtl::TBcd GetAsBCD() const override;
  void SetAsBCDImpl(const rtl::TBcd& v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  int FPrecision = 0;
  bool FCurrency = false;
  rtl::Currency FMinValue;
  rtl::Currency FMaxValue;
};

// Decimal of up to 64 digits; the value is the TBcd itself (text via BcdToStr).
class TFMTBCDField : public TBCDField {
 public:
  explicit TFMTBCDField(rtl::TComponent* owner);
  String ClassName() const override { return u"TFMTBCDField"; }

 protected:
  void CheckTypeSize(int size) const override;
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override;
  void SetAsBCDImpl(const rtl::TBcd& v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(rtl::TComponent* owner);
  String ClassName() const override { return u"TBooleanField"; }
  int DataSize() const override { return 2; }
  // "TrueText;FalseText"; empty means "True;False".
  const String& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const String& v);

 protected:
  int DefaultDisplayWidth() const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanImpl(bool v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  String FDisplayValues;
  String FTrueText = u"True";
  String FFalseText = u"False";
};

// ---------------------------------------------------------------- dates -----------

// Date and time; DisplayFormat in the FormatDateTime syntax (empty = the
// short date / long time / "c" format of the type).
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(rtl::TComponent* owner);
  String ClassName() const override { return u"TDateTimeField"; }
  int DataSize() const override { return 8; }
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& v) { FDisplayFormat = v; }
  bool GetValue(rtl::TDateTime& value) const;

 protected:
  TDateTimeField(rtl::TComponent* owner, TFieldType type);
  virtual rtl::TDateTime Decode(const uint8_t* buffer) const;
  virtual void Encode(rtl::TDateTime value, uint8_t* buffer) const;
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override { SetAsDateTimeImpl(v); }
  rtl::TDateTime GetAsDateTime() const override;
  void SetAsDateTimeImpl(rtl::TDateTime v) override;
  rtl::TSQLTimeStamp GetAsSQLTimeStamp() const override;
  void SetAsSQLTimeStampImpl(const rtl::TSQLTimeStamp& v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  String FDisplayFormat;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(rtl::TComponent* owner);
  String ClassName() const override { return u"TDateField"; }
  int DataSize() const override { return 4; }

 protected:
  rtl::TDateTime Decode(const uint8_t* buffer) const override;
  void Encode(rtl::TDateTime value, uint8_t* buffer) const override;
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(rtl::TComponent* owner);
  String ClassName() const override { return u"TTimeField"; }
  int DataSize() const override { return 4; }

 protected:
  rtl::TDateTime Decode(const uint8_t* buffer) const override;
  void Encode(rtl::TDateTime value, uint8_t* buffer) const override;
};

class TSQLTimeStampField : public TField {
 public:
  explicit TSQLTimeStampField(rtl::TComponent* owner);
  String ClassName() const override { return u"TSQLTimeStampField"; }
  void SetFieldType(TFieldType t) override;
  int DataSize() const override { return 16; }
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& v) { FDisplayFormat = v; }

 protected:
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  double GetAsFloat() const override;
  void SetAsFloatImpl(double v) override { SetAsDateTimeImpl(v); }
  rtl::TDateTime GetAsDateTime() const override;
  void SetAsDateTimeImpl(rtl::TDateTime v) override;
  rtl::TSQLTimeStamp GetAsSQLTimeStamp() const override;
  void SetAsSQLTimeStampImpl(const rtl::TSQLTimeStamp& v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  String FDisplayFormat;
};

// ---------------------------------------------------------------- bytes -----------

// Fixed (TBytesField) or counted (TVarBytesField) byte values. As text each byte
// becomes one character through the blob-text mapping (lossless for 0..255).
class TBinaryField : public TField {
 public:
  String ClassName() const override { return u"TBinaryField"; }

 protected:
  TBinaryField(rtl::TComponent* owner, TFieldType type, int size);
  void CheckTypeSize(int size) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  std::vector<uint8_t> GetAsBytes() const override;
  void SetAsBytesImpl(const std::vector<uint8_t>& v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;
  virtual std::vector<uint8_t> Decode(const uint8_t* buffer) const = 0;
  virtual void Encode(const std::vector<uint8_t>& bytes, uint8_t* buffer) const = 0;
};

class TBytesField : public TBinaryField {
 public:
  explicit TBytesField(rtl::TComponent* owner);
  String ClassName() const override { return u"TBytesField"; }
  int DataSize() const override { return Size(); }

 protected:
  std::vector<uint8_t> Decode(const uint8_t* buffer) const override;
  void Encode(const std::vector<uint8_t>& bytes, uint8_t* buffer) const override;
};

class TVarBytesField : public TBinaryField {
 public:
  explicit TVarBytesField(rtl::TComponent* owner);
  String ClassName() const override { return u"TVarBytesField"; }
  int DataSize() const override { return Size() + 2; }

 protected:
  std::vector<uint8_t> Decode(const uint8_t* buffer) const override;
  void Encode(const std::vector<uint8_t>& bytes, uint8_t* buffer) const override;
};

// ---------------------------------------------------------------- blobs -----------

// Values of any length held by the dataset and read/written through its blob
// streams. BlobType is the data type (ftBlob, ftMemo, ftGraphic, ftOraBlob ...).
// AsString maps bytes one-to-one to characters (the blob-text mapping); TMemoField
// reads its bytes as ANSI text and TWideMemoField as UTF-16.
class TBlobField : public TField {
 public:
  explicit TBlobField(rtl::TComponent* owner);
  String ClassName() const override { return u"TBlobField"; }
  void SetFieldType(TFieldType t) override;
  bool IsBlob() const override { return true; }
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType t);
  // Whether a blob stream wrote to the value since the field was bound.
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }
  int BlobSize() const;
  void Clear() override;

  void LoadFromStream(rtl::TStream& stream);
  void SaveToStream(rtl::TStream& stream) const;
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName) const;

  // Raw bytes of the value ("" for null).
  std::string GetBlobBytes() const;
  void SetBlobBytes(std::string_view bytes);

 protected:
  TBlobField(rtl::TComponent* owner, TFieldType type);
  void CheckTypeSize(int size) const override;
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  rtl::AnsiString GetAsAnsiString() const override;
  void SetAsAnsiStringImpl(const rtl::AnsiString& v) override;
  std::vector<uint8_t> GetAsBytes() const override;
  void SetAsBytesImpl(const std::vector<uint8_t>& v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;

 private:
  bool FModified = false;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(rtl::TComponent* owner);
  String ClassName() const override { return u"TMemoField"; }

 protected:
  TMemoField(rtl::TComponent* owner, TFieldType type);
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  rtl::Variant GetAsVariant() const override;
  void SetVarValue(const rtl::Variant& v) override;
};

class TWideMemoField : public TMemoField {
 public:
  explicit TWideMemoField(rtl::TComponent* owner);
  String ClassName() const override { return u"TWideMemoField"; }

 protected:
  String GetAsString() const override;
  void SetAsStringImpl(const String& v) override;
  rtl::AnsiString GetAsAnsiString() const override;
  void SetAsAnsiStringImpl(const rtl::AnsiString& v) override;
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(rtl::TComponent* owner);
  String ClassName() const override { return u"TGraphicField"; }
};

// ---------------------------------------------------------------- objects ---------

// A field made of child fields (ADT) or of Size repeated elements (array). The
// children are owned by the same owner as the object field and listed in Fields().
class TObjectField : public TField {
 public:
  ~TObjectField() override;
  String ClassName() const override { return u"TObjectField"; }
  TFields& Fields() { return *FFields; }
  const TFields& Fields() const { return *FFields; }
  int FieldCount() const { return FFields->Count(); }
  // Object fields have no value of their own beyond the null state.
  int DataSize() const override { return 0; }
  const String& ObjectType() const { return FObjectType; }
  void SetObjectType(const String& v) { FObjectType = v; }
  // Variant array of the children's values.
  rtl::Variant GetAsVariant() const override;

 protected:
  TObjectField(rtl::TComponent* owner, TFieldType type);
  void SetVarValue(const rtl::Variant& v) override;
  void GetText(String& text, bool displayText) const override;

 private:
  friend class TField;
  std::unique_ptr<TFields> FFields;
  String FObjectType;
};

class TADTField : public TObjectField {
 public:
  explicit TADTField(rtl::TComponent* owner);
  String ClassName() const override { return u"TADTField"; }
};

class TArrayField : public TObjectField {
 public:
  explicit TArrayField(rtl::TComponent* owner);
  String ClassName() const override { return u"TArrayField"; }

 protected:
  void CheckTypeSize(int size) const override;
};

// A value computed by the dataset from Expression over a group of records; it lives
// in the field itself (FieldKind fkAggregate), not in a record buffer.
class TAggregateField : public TField {
 public:
  explicit TAggregateField(rtl::TComponent* owner);
  String ClassName() const override { return u"TAggregateField"; }
  const String& Expression() const { return FExpression; }
  void SetExpression(const String& v) { FExpression = v; }
  bool Active() const { return FActive; }
  void SetActive(bool v) { FActive = v; }
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& v) { FDisplayFormat = v; }
  // Set by the dataset that computes the aggregate.
  void SetAggregateValue(const rtl::Variant& v) { FValue = v; }
  bool IsNull() const override { return FValue.IsNull() || FValue.IsEmpty(); }

 protected:
  void GetText(String& text, bool displayText) const override;
  String GetAsString() const override;
  double GetAsFloat() const override;
  rtl::Variant GetAsVariant() const override { return FValue; }

 private:
  String FExpression;
  String FDisplayFormat;
  rtl::Variant FValue = rtl::Variant::Null();
  bool FActive = false;
};

// ---------------------------------------------------------------- registry --------

using TFieldFactory = TField* (*)(rtl::TComponent* owner);

// The class that a definition of data type t gets, or nullptr for a type no field
// class serves (ftUnknown, ftCursor, ftReference, ftDataSet, ftVariant, ftInterface,
// ftIDispatch, ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle).
TFieldFactory DefaultFieldClass(TFieldType t);

// Creates a field of the default class for t (already set to t); nullptr when none.
TField* CreateFieldOfType(TFieldType t, rtl::TComponent* owner);

// Whether a field of type t carries a size (text, bytes, BCD decimals, blobs, arrays).
bool FieldTypeHasSize(TFieldType t);

}  // namespace db
