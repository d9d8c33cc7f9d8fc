// Byte fields (TBytesField, TVarBytesField) and blob fields (TBlobField, TMemoField,
// TWideMemoField, TGraphicField). Blob values never pass through GetData: they are
// read and written whole through the dataset's blob streams.
#include <cstring>

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "dataset/FieldClasses.h"
#include "rtl/CodePage.h"
#include "rtl/FileStream.h"
#include "rtl/Stream.h"

namespace db {

namespace {

// Implements byte fields, which keep a fixed-width or length-prefixed byte image in the record
// buffer, and blob fields, whose values travel whole through the dataset's blob streams. Byte
// fields go through GetData/SetData with a zeroed scratch buffer of DataSize()+2 bytes, and each
// subclass's Decode/Encode sets the layout inside it. Blob fields read by opening a read stream
// and copying all of its content. They write through the dataset's PutBlobBytes or, failing that,
// through a write stream that stores the value when it is destroyed. The memo subclasses change
// only the text conversion: ANSI for memo fields, raw two-byte code units for wide memo fields.
bool IsBlobType(TFieldType t) {
  return (t >= ftBlob && t <= ftTypedBinary) || t == ftOraBlob || t == ftOraClob || t == ftWideMemo;
}

}  // namespace

// ---------------------------------------------------------------- TBinaryField -----

TBinaryField::TBinaryField(rtl::TComponent* owner, TFieldType type, int size) : TField(owner) {
  SetDataType(type);
  SetSize(size);
}

void TBinaryField::CheckTypeSize(int size) const {
  // The upper bound is the largest value that TVarBytesField's 16-bit length prefix can hold.
  if (size < 0 || size > 0xFFFF) DatabaseError("Invalid field size");
}

std::vector<uint8_t> TBinaryField::GetAsBytes() const {
  // The two extra bytes leave room for TVarBytesField's length prefix, and zero-filling keeps
  // unused bytes defined.
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()) + 2, 0);
  // When GetData reports no value, the result is an empty vector, not Size() zero bytes.
  if (!GetData(buf.data())) return {};
  return Decode(buf.data());
}

void TBinaryField::SetAsBytesImpl(const std::vector<uint8_t>& v) {
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()) + 2, 0);
  // Encode writes at most Size() bytes, so shorter input leaves the rest of the zeroed buffer as
  // zero padding.
  Encode(v, buf.data());
  SetData(buf.data());
}

String TBinaryField::GetAsString() const {
  std::vector<uint8_t> b = GetAsBytes();
  return rtl::BlobBytesToText(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

void TBinaryField::SetAsStringImpl(const String& v) {
  std::string bytes = rtl::BlobTextToBytes(v);
  SetAsBytesImpl(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

rtl::Variant TBinaryField::GetAsVariant() const {
  // A null field gives a Null variant rather than an empty byte array.
  if (IsNull()) return rtl::Variant::Null();
  std::vector<uint8_t> b = GetAsBytes();
  return rtl::VarFromBytes(b.data(), b.size());
}

void TBinaryField::SetVarValue(const rtl::Variant& v) {
  // Variant arrays are taken as raw bytes; any other variant is converted through its string form
  // and BlobTextToBytes.
  if (v.IsArray()) SetAsBytesImpl(rtl::VarToBytes(v));
  else SetAsStringImpl(rtl::VarToStr(v));
}

TBytesField::TBytesField(rtl::TComponent* owner) : TBinaryField(owner, ftBytes, 16) {}

std::vector<uint8_t> TBytesField::Decode(const uint8_t* buffer) const {
  // Fixed width: the result always has exactly Size() bytes, trailing zero padding included.
  return std::vector<uint8_t>(buffer, buffer + Size());
}

void TBytesField::Encode(const std::vector<uint8_t>& bytes, uint8_t* buffer) const {
  // Longer input is cut: 20 bytes written into the default 16-byte field keep the first 16.
  const size_t n = std::min(bytes.size(), static_cast<size_t>(Size()));
  if (n > 0) std::memcpy(buffer, bytes.data(), n);
}

TVarBytesField::TVarBytesField(rtl::TComponent* owner) : TBinaryField(owner, ftVarBytes, 16) {}

std::vector<uint8_t> TVarBytesField::Decode(const uint8_t* buffer) const {
  uint16_t len;
  // The layout is a 2-byte length in host byte order followed by the data; memcpy avoids an
  // unaligned 16-bit read.
  std::memcpy(&len, buffer, sizeof len);
  // A stored length beyond the field's size is cut, never read past the buffer.
  size_t n = std::min<size_t>(len, static_cast<size_t>(Size()));
  return std::vector<uint8_t>(buffer + 2, buffer + 2 + n);
}

void TVarBytesField::Encode(const std::vector<uint8_t>& bytes, uint8_t* buffer) const {
  // For example, 5 bytes store length 5 and the 5 bytes, while 40 bytes in a 16-byte field store
  // length 16 and the first 16.
  uint16_t len = static_cast<uint16_t>(std::min(bytes.size(), static_cast<size_t>(Size())));
  std::memcpy(buffer, &len, sizeof len);
  // An empty vector may have no storage at all; memcpy wants a valid pointer.
  if (len > 0) std::memcpy(buffer + 2, bytes.data(), len);
}

// ---------------------------------------------------------------- TBlobField -------

TBlobField::TBlobField(rtl::TComponent* owner) : TBlobField(owner, ftBlob) {}

TBlobField::TBlobField(rtl::TComponent* owner, TFieldType type) : TField(owner) { SetDataType(type); }

// Non-blob types are ignored without error, unlike SetBlobType, which raises.
void TBlobField::SetFieldType(TFieldType t) {
  if (IsBlobType(t)) SetDataType(t);
}

void TBlobField::SetBlobType(TFieldType t) {
  if (!IsBlobType(t)) DatabaseError("Invalid field type");
  SetDataType(t);
}

void TBlobField::CheckTypeSize(int size) const {
  // Only negative sizes are rejected; blob sizes have no upper bound here.
  if (size < 0) DatabaseError("Invalid field size");
}

static TDataSet* BlobDataSet(const TField* f) {
  if (!f->DataSet()) DatabaseErrorFmt("Field '%s' has no dataset", {f->DisplayName()});
  return f->DataSet();
}

std::string TBlobField::GetBlobBytes() const {
  // A null stream means there is no value, and the result is an empty string.
  auto stream = BlobDataSet(this)->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  if (!stream) return {};
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  // The size is taken first, then the stream is rewound so the whole value is read from its start.
  stream->Seek(0, rtl::soBeginning);
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

void TBlobField::SetBlobBytes(std::string_view bytes) {
  TDataSet* dataSet = BlobDataSet(this);
  // A dataset that takes the bytes directly returns true, and no stream is opened.
  if (dataSet->PutBlobBytes(this, bytes)) return;
  auto stream = dataSet->CreateBlobStream(this, bmWrite);
  // Empty input still opens the write stream, so the stored value becomes empty.
  if (stream && !bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The stream commits the value when it is destroyed, here.
}

int TBlobField::BlobSize() const {
  auto stream = BlobDataSet(this)->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream ? static_cast<int>(stream->Size()) : 0;
}

void TBlobField::Clear() {
  // Opening for writing truncates; destroying the stream stores the empty value.
  BlobDataSet(this)->CreateBlobStream(this, bmWrite);
}

void TBlobField::LoadFromStream(rtl::TStream& stream) {
  auto blob = BlobDataSet(this)->CreateBlobStream(this, bmWrite);
  // The write stream stores the copied content when it goes out of scope at the end of this
  // method.
  if (blob) blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(rtl::TStream& stream) const {
  auto blob = BlobDataSet(this)->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  // An empty blob writes nothing to the target stream.
  if (blob && blob->Size() > 0) stream.CopyFrom(*blob, 0);
}

void TBlobField::LoadFromFile(const String& fileName) {
  // Other writers are kept out of the file while it is read.
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  LoadFromStream(file);
}

void TBlobField::SaveToFile(const String& fileName) const {
  rtl::TFileStream file(fileName, rtl::fmCreate);
  SaveToStream(file);
}

// Display text is the class description, never the blob content; the second parameter is ignored.
void TBlobField::GetText(String& text, bool) const { text = ClassDesc(); }

String TBlobField::GetAsString() const { return rtl::BlobBytesToText(GetBlobBytes()); }
void TBlobField::SetAsStringImpl(const String& v) { SetBlobBytes(rtl::BlobTextToBytes(v)); }
// The ANSI accessors move bytes unchanged, with no text conversion.
rtl::AnsiString TBlobField::GetAsAnsiString() const { return GetBlobBytes(); }
void TBlobField::SetAsAnsiStringImpl(const rtl::AnsiString& v) { SetBlobBytes(v); }

std::vector<uint8_t> TBlobField::GetAsBytes() const {
  std::string b = GetBlobBytes();
  return std::vector<uint8_t>(b.begin(), b.end());
}

void TBlobField::SetAsBytesImpl(const std::vector<uint8_t>& v) {
  SetBlobBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

rtl::Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return rtl::Variant::Null();
  std::string b = GetBlobBytes();
  return rtl::VarFromBytes(b.data(), b.size());
}

// A raw varString is stored byte for byte; any other non-array variant goes through its string
// form and the field's own text conversion.
void TBlobField::SetVarValue(const rtl::Variant& v) {
  if (v.IsArray()) SetAsBytesImpl(rtl::VarToBytes(v));
  else if (v.VarType() == rtl::varString) SetBlobBytes(v.RawAnsiString());
  else SetAsStringImpl(rtl::VarToStr(v));
}

// ---------------------------------------------------------------- memo fields ------

TMemoField::TMemoField(rtl::TComponent* owner) : TMemoField(owner, ftMemo) {}

TMemoField::TMemoField(rtl::TComponent* owner, TFieldType type) : TBlobField(owner, type) {
  // Memo fields start with transliteration on; TWideMemoField turns it back off.
  SetTransliterate(true);
}

// Bytes are read as ANSI text, unlike TBlobField, which uses the blob byte-to-text conversion.
String TMemoField::GetAsString() const { return rtl::AnsiToString(GetBlobBytes()); }
void TMemoField::SetAsStringImpl(const String& v) { SetBlobBytes(rtl::StringToAnsi(v)); }

rtl::Variant TMemoField::GetAsVariant() const {
  if (IsNull()) return rtl::Variant::Null();
  return rtl::Variant(GetAsString());
}

void TMemoField::SetVarValue(const rtl::Variant& v) {
  // A raw ANSI string bypasses conversion to String and back.
  if (v.VarType() == rtl::varString) SetAsAnsiStringImpl(v.RawAnsiString());
  else SetAsStringImpl(rtl::VarToStr(v));
}

TWideMemoField::TWideMemoField(rtl::TComponent* owner) : TMemoField(owner, ftWideMemo) {
  SetTransliterate(false);
}

String TWideMemoField::GetAsString() const {
  std::string b = GetBlobBytes();
  // Each code unit is two bytes, and an odd trailing byte is dropped: 7 bytes give 3 units.
  String s(b.size() / 2, u'\0');
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

void TWideMemoField::SetAsStringImpl(const String& v) {
  // Stores the raw UTF-16 code units, 2 bytes each, in host byte order.
  SetBlobBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * 2));
}

// The ANSI form is always derived from the UTF-16 text.
rtl::AnsiString TWideMemoField::GetAsAnsiString() const { return rtl::StringToAnsi(GetAsString()); }
void TWideMemoField::SetAsAnsiStringImpl(const rtl::AnsiString& v) { SetAsStringImpl(rtl::AnsiToString(v)); }

TGraphicField::TGraphicField(rtl::TComponent* owner) : TBlobField(owner, ftGraphic) {}

}  // namespace db
