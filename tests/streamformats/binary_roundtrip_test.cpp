// Save then load through the binary format gives back the same table: every
// stored field type with values and nulls, field properties, index definitions,
// versions, and 64-bit integers and currency values to the last digit.
#include <algorithm>
#include <cmath>

#include "SnapshotFixture.h"
#include "dataset/IndexDefs.h"
#include "rtl/Currency.h"
#include "rtl/Utf.h"

namespace {

using snaptest::Bytes;

// Row 0 of the test takes a, row 1 takes b, and row 2 gets no value and so stays null in every
// field.
struct TypeCase {
  db::TFieldType type;
  int size;
  rtl::Variant a, b;  // two values; a third row holds null
};

std::vector<TypeCase> AllTypes() {
  // The literal holds zero bytes, so its length comes from sizeof minus the terminator, not from
  // strlen: 7 bytes here.
  const char bin[] = "\x00\x01\x80\xFF\x7F\x00\xD8";  // bytes that are not text
  const rtl::Variant blob = rtl::VarFromBytes(bin, sizeof bin - 1);
  // A type may appear more than once with other sizes or values, since fields are named by
  // position and not by type.
  return {
      {db::ftString, 20, rtl::Variant(u"J"), rtl::Variant(u"caf\u00E9 au lait")},
      {db::ftSmallint, 0, rtl::Variant(-32768), rtl::Variant(32767)},
      {db::ftInteger, 0, rtl::Variant(INT32_MIN), rtl::Variant(INT32_MAX)},
      {db::ftWord, 0, rtl::Variant(0), rtl::Variant(65535)},
      {db::ftBoolean, 0, rtl::Variant(false), rtl::Variant(true)},
      {db::ftFloat, 0, rtl::Variant(0.1), rtl::Variant(-1.7976931348623157e308)},
      {db::ftCurrency, 0, rtl::Variant(rtl::Currency::FromRaw(12345678)),
       rtl::Variant(rtl::Currency::FromRaw(-1))},
      {db::ftBCD, 4, rtl::Variant(rtl::Currency::FromRaw(922337203685477580LL)),
       rtl::Variant(rtl::Currency::FromRaw(-5))},
      {db::ftDate, 0, rtl::Variant(45000.0), rtl::Variant(-693593.0)},
      {db::ftTime, 0, rtl::Variant(0.5), rtl::Variant(0.999988425925926)},
      {db::ftDateTime, 0, rtl::Variant(45000.25), rtl::Variant(1.5)},
      {db::ftBytes, 4, rtl::VarFromBytes("\x01\xD8\x00\xFF", 4), rtl::VarFromBytes("\x00\x00\x00\x01", 4)},
      {db::ftVarBytes, 6, rtl::VarFromBytes("\x01\xD8\x41\x41\x00\xDC", 6), rtl::VarFromBytes("\xFF\xFE", 2)},
      {db::ftBlob, 0, blob, rtl::VarFromBytes("x", 1)},
      {db::ftMemo, 0, rtl::Variant(u"memo text"), rtl::Variant(rtl::String(300, u'm'))},
      {db::ftGraphic, 0, blob, rtl::VarFromBytes("\x89PNG", 4)},
      {db::ftFmtMemo, 0, rtl::Variant(u"fmt"), rtl::Variant(u"x")},
      {db::ftParadoxOle, 0, blob, blob},
      {db::ftDBaseOle, 0, blob, blob},
      {db::ftTypedBinary, 0, blob, blob},
      {db::ftFixedChar, 8, rtl::Variant(u"ABC"), rtl::Variant(u"12345678")},
      {db::ftWideString, 10, rtl::Variant(u"\u4F7F\u7528"), rtl::Variant(u"x\U0001F600")},
      {db::ftLargeint, 0, rtl::Variant(int64_t{(int64_t{1} << 62) + 1}), rtl::Variant(INT64_MIN)},
      {db::ftOraBlob, 0, blob, blob},
      {db::ftOraClob, 0, rtl::Variant(u"clob"), rtl::Variant(u"")},
      {db::ftWideMemo, 0, rtl::Variant(u"\u4F7F\u7528 wide memo"), rtl::Variant(u"\xD800 lone")},
      {db::ftLongWord, 0, rtl::Variant(0u), rtl::Variant(4294967295u)},
      {db::ftShortint, 0, rtl::Variant(-128), rtl::Variant(127)},
      {db::ftByte, 0, rtl::Variant(0), rtl::Variant(255)},
      {db::ftExtended, 0, rtl::Variant(0.1), rtl::Variant(1e300)},
      {db::ftGuid, 38, rtl::Variant(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"),
       rtl::Variant(u"{00000000-0000-0000-0000-000000000000}")},
      {db::ftTimeStamp, 0, rtl::Variant(45000.5), rtl::Variant(1.25)},
      {db::ftFMTBcd, 8, rtl::Variant(u"12345.678"), rtl::Variant(u"-0.5")},
      {db::ftFixedWideChar, 6, rtl::Variant(u"\u4F7F"), rtl::Variant(u"abc")},
      // Odd lengths, a trailing zero byte and the empty value keep their length.
      {db::ftVarBytes, 5, rtl::VarFromBytes("\x01\x02\x00", 3), rtl::VarFromBytes("\x7F", 1)},
      {db::ftVarBytes, 5, rtl::VarFromBytes("\xFF\x00\x01\x02\x00", 5), rtl::VarFromBytes("", 0)},
      {db::ftBytes, 3, rtl::VarFromBytes("\x00\x01\x00", 3), rtl::VarFromBytes("\xFF\xFF\xFF", 3)},
      // Texts: empty, 7-bit beyond 255 bytes, with a NUL, and cut to Size.
      {db::ftString, 300, rtl::Variant(u""), rtl::Variant(rtl::String(300, u'a'))},
      {db::ftString, 4, rtl::Variant(u"ab\u00FF"), rtl::Variant(u"abcd")},
      {db::ftSmallint, 0, rtl::Variant(0), rtl::Variant(-1)},
      {db::ftAutoInc, 0, rtl::Variant(7), rtl::Variant(-3)},
      {db::ftFloat, 0, rtl::Variant(-0.0), rtl::Variant(5e-324)},
  };
}

// Text of a field value that tells every stored bit apart: blob bytes, exact
// integers and currency raws, and the field's text for the rest.
std::string Fingerprint(db::TField* f) {
  if (f->IsNull()) return "<null>";
  // Any field that is a TBlobField is compared by its raw bytes, whatever its DataType, before the
  // switch is reached.
  if (auto* blob = dynamic_cast<db::TBlobField*>(f)) {
    const std::string b = blob->GetBlobBytes();
    return snaptest::Hex(Bytes(b.begin(), b.end()));
  }
  switch (f->DataType()) {
    case db::ftLargeint: return std::to_string(f->AsLargeInt());
    case db::ftCurrency: case db::ftBCD: return std::to_string(f->AsCurrency().Value);
    case db::ftBytes: case db::ftVarBytes: {
      const std::vector<uint8_t> b = f->AsBytes();
      return snaptest::Hex(Bytes(b.begin(), b.end()));
    }
    // %a prints the exact binary value of the double. 0.1 gives 0x1.999999999999ap-4, and -0.0
    // gives -0x0p+0, so a lost sign or a last-bit change shows up where decimal text might round
    // it away.
    case db::ftFloat: case db::ftDate: case db::ftTime: case db::ftDateTime: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%a", f->AsFloat());
      return buf;
    }
    // Other types, among them ftExtended and the GUID and FMTBcd texts, are compared by their
    // AsString text in UTF-8.
    default: return rtl::ToUtf8(f->AsString());
  }
}

// One row per record in ForEachRecord order, with one fingerprint per field in Fields order.
std::vector<std::vector<std::string>> Rows(vyn::TvynCustomMemTable& t) {
  std::vector<std::vector<std::string>> rows;
  memtest::ForEachRecord(t, [&] {
    std::vector<std::string> row;
    for (db::TField* f : t.Fields()) row.push_back(Fingerprint(f));
    rows.push_back(row);
  });
  return rows;
}

class BinaryRoundTripTest : public snaptest::SnapshotTest {};

// Every storage mode: values inline (mtpfFast), texts and bytes out of line
// (mtpfBalanced) and compressed (mtpfSmall) travel alike.
class StorageRoundTripTest : public snaptest::SnapshotTest,
                             public ::testing::WithParamInterface<vyn::TvynPerformance> {};

INSTANTIATE_TEST_SUITE_P(Modes, StorageRoundTripTest,
                         ::testing::Values(vyn::mtpfFast, vyn::mtpfBalanced, vyn::mtpfSmall));

TEST_P(StorageRoundTripTest, EveryStoredTypeWithValuesAndNulls) {
  const std::vector<TypeCase> cases = AllTypes();
  auto source = std::make_unique<vyn::TvynMemTable>(nullptr);
  // The source is stored in the mode under test, and the target at 426 uses the same mode, so
  // saving from it and loading into it both run through that mode.
  source->SetPerformance(GetParam());
  for (size_t i = 0; i < cases.size(); ++i)
    source->FieldDefs().Add(u"F" + rtl::FromUtf8(std::to_string(i)), cases[i].type, cases[i].size);
  source->Open();
  // Three appends: the loop sets a on row 0 and b on row 1, and sets nothing on row 2.
  for (int r = 0; r < 3; ++r) {
    source->Append();
    for (size_t i = 0; i < cases.size(); ++i) {
      db::TField* f = source->Fields().Fields(static_cast<int>(i));
      if (r == 0) f->SetAsVariant(cases[i].a);
      if (r == 1) f->SetAsVariant(cases[i].b);
    }
    source->Post();
  }
  vyn::TvynBinaryStreamFormat format;
  const Bytes bytes = snaptest::Save(*source, format);

  auto target = std::make_unique<vyn::TvynMemTable>(nullptr);
  target->SetPerformance(GetParam());
  snaptest::Load(*target, format, bytes);
  // The field count, and each field's type and size, must come back from the stream, since the
  // target starts with no definitions.
  ASSERT_EQ(target->Fields().Count(), source->Fields().Count());
  for (int i = 0; i < source->Fields().Count(); ++i) {
    db::TField* s = source->Fields().Fields(i);
    db::TField* t = target->Fields().Fields(i);
    EXPECT_EQ(t->DataType(), s->DataType()) << rtl::ToUtf8(s->FieldName());
    EXPECT_EQ(t->Size(), s->Size()) << rtl::ToUtf8(s->FieldName());
  }
  const auto expected = Rows(*source);
  const auto actual = Rows(*target);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r)
    for (size_t i = 0; i < expected[r].size(); ++i)
      EXPECT_EQ(actual[r][i], expected[r][i])
          << "row " << r << " type " << rtl::ToUtf8(vyn::BinaryFieldTypeName(cases[i].type));
  // And the bytes of a second save are the bytes of the first.
  EXPECT_EQ(snaptest::Hex(snaptest::Save(*target, format)), snaptest::Hex(bytes));
}

// Values above 2^53 cannot be held exactly in a double, so any pass through floating point would
// show. (1<<62)+1, -(2^53+1) and 9007199254740993 (2^53+1) each lose their last digit that way.
TEST_F(BinaryRoundTripTest, LargeIntAndCurrencyComeBackExactly) {
  auto source = memtest::MakeTable({{u"L", db::ftLargeint}, {u"C", db::ftBCD, 4}});
  const int64_t large[] = {(int64_t{1} << 62) + 1, INT64_MAX, INT64_MIN, -((int64_t{1} << 53) + 1)};
  const int64_t money[] = {INT64_MAX, INT64_MIN + 1, 9007199254740993LL, 1};
  for (int i = 0; i < 4; ++i)
    memtest::AppendRow(*source, {rtl::Variant(large[i]), rtl::Variant(rtl::Currency::FromRaw(money[i]))});
  vyn::TvynBinaryStreamFormat format;
  auto target = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*target, format, snaptest::Save(*source, format));
  // The counter checks each record against the same position in the arrays and, at the end, that
  // all four records were loaded.
  int i = 0;
  memtest::ForEachRecord(*target, [&] {
    EXPECT_EQ(target->FieldByName(u"L")->AsLargeInt(), large[i]);
    EXPECT_EQ(target->FieldByName(u"C")->AsCurrency().Value, money[i]);
    ++i;
  });
  EXPECT_EQ(i, 4);
}

TEST_F(BinaryRoundTripTest, FieldPropertiesAndIndexDefinitions) {
  // The fourth element of A's entry is expected to come back as Required. The index definitions
  // are added before the Open call at 468.
  auto source = memtest::MakeTable({{u"A", db::ftString, 12, true}, {u"B", db::ftInteger}}, false);
  source->IndexDefs().Add(u"ByA", u"A", {db::ixCaseInsensitive, db::ixUnique});
  source->IndexDefs().Add(u"ByBA", u"B;A", {db::ixDescending});
  source->Open();
  db::TField* a = source->FieldByName(u"A");
  a->SetDisplayLabel(u"Label A");
  a->SetEditMask(u"!>LL;1;_");
  a->SetDisplayWidth(33);
  a->SetReadOnly(true);
  a->SetDefaultExpression(u"'x'");
  // A is read-only, so read-only enforcement is switched off only around writing the row and then
  // back on.
  source->SetIgnoreReadOnly(true);
  memtest::AppendRow(*source, {rtl::Variant(u"k"), rtl::Variant(1)});
  source->SetIgnoreReadOnly(false);

  vyn::TvynBinaryStreamFormat format;
  auto target = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*target, format, snaptest::Save(*source, format));
  db::TField* ta = target->FieldByName(u"A");
  EXPECT_EQ(rtl::ToUtf8(ta->DisplayLabel()), "Label A");
  EXPECT_EQ(rtl::ToUtf8(ta->EditMask()), "!>LL;1;_");
  EXPECT_EQ(ta->DisplayWidth(), 33);
  EXPECT_TRUE(ta->Required());
  EXPECT_TRUE(ta->ReadOnly());
  EXPECT_EQ(rtl::ToUtf8(ta->DefaultExpression()), "'x'");
  EXPECT_EQ(ta->FieldKind(), db::fkData);
  ASSERT_EQ(target->IndexDefs().Count(), 2);
  EXPECT_EQ(rtl::ToUtf8(target->IndexDefs().Items(0)->Name()), "ByA");
  EXPECT_EQ(target->IndexDefs().Items(0)->Options(),
            (db::TIndexOptions{db::ixCaseInsensitive, db::ixUnique}));
  EXPECT_EQ(rtl::ToUtf8(target->IndexDefs().Items(1)->Fields()), "B;A");
  EXPECT_EQ(target->IndexDefs().Items(1)->Options(), db::TIndexOptions{db::ixDescending});
  EXPECT_EQ(memtest::ColumnText(*target, u"A"), std::vector<std::string>{"k"});
  // The index definitions are usable indexes again.
  target->SetIndexName(u"ByBA");
  EXPECT_EQ(rtl::ToUtf8(target->IndexName()), "ByBA");
}

TEST_F(BinaryRoundTripTest, VersionsAndStatusesWithDeltas) {
  auto source = memtest::MakeTable({{u"N", db::ftInteger}});
  // With versioning in this mode each post keeps the previous version, so the first record edited
  // 1 to 10 to 100 ends with a chain of three versions.
  source->SetEnableVersioning(true);
  source->SetVersioningMode(vyn::mtvmAllSinceCheckPoint);
  memtest::AppendRows(*source, {{rtl::Variant(1)}, {rtl::Variant(2)}});
  source->First();
  source->Edit();
  source->Fields().Fields(0)->SetAsInteger(10);
  source->Post();
  source->Edit();
  source->Fields().Fields(0)->SetAsInteger(100);
  source->Post();

  vyn::TvynBinaryStreamFormat format;
  // The same format, with deltas on, is used for both save and load, so the version chain is
  // written and read back.
  format.SetsfDeltas({vyn::sfSaveDeltas});
  auto target = std::make_unique<vyn::TvynMemTable>(nullptr);
  snaptest::Load(*target, format, snaptest::Save(*source, format));
  target->First();
  EXPECT_EQ(target->Fields().Fields(0)->AsInteger(), 100);
  vyn::PvynRecord r = target->Common().Records(0);
  std::vector<int> statuses, values;
  // The walk follows PrevRecordVersion from the current version back: 100 (modified), 10
  // (modified), 1 (inserted).
  for (vyn::PvynRecord v = r; v != nullptr; v = v->PrevRecordVersion) statuses.push_back(v->UpdateStatus);
  EXPECT_EQ(statuses, (std::vector<int>{db::usModified, db::usModified, db::usInserted}));
  // The second record was never edited, so it has a single inserted version with no earlier one.
  EXPECT_EQ(target->Common().Records(1)->UpdateStatus, db::usInserted);
  EXPECT_EQ(target->Common().Records(1)->PrevRecordVersion, nullptr);
}

// The layout has no place for the child fields of an ADT or Array field, so
// such a field is refused, on save before anything is touched, and on load
// when a stream names one.
TEST_F(BinaryRoundTripTest, AdtAndArrayFieldsAreRefused) {
  for (db::TFieldType type : {db::ftADT, db::ftArray}) {
    const std::string typeName = rtl::ToUtf8(vyn::BinaryFieldTypeName(type));
    SCOPED_TRACE(typeName);
    // An empty table that is opened only after the ADT or Array definition and N are added.
    auto table = memtest::MakeTable({}, false);
    db::TFieldDef* def = table->FieldDefs().AddFieldDef();
    def->SetName(u"OBJ");
    def->SetDataType(type);
    // Only the Array definition gets a size (2); the ADT has none.
    if (type == db::ftArray) def->SetSize(2);
    def->ChildDefs().Add(u"E", db::ftInteger);
    table->FieldDefs().Add(u"N", db::ftInteger);
    table->Open();
    memtest::AppendRow(*table, {rtl::Variant::Null(), rtl::Variant(5)});

    vyn::TvynBinaryStreamFormat format;
    rtl::TMemoryStream stream;
    // The stream already holds four bytes, so a size still at 4 after the error shows the save
    // wrote nothing.
    stream.Write("keep", 4);
    try {
      table->SaveToStreamViaFormat(stream, &format);
      ADD_FAILURE() << "saved";
    } catch (const vyn::EMemTableError& e) {
      EXPECT_EQ(rtl::ToUtf8(e.Message()),
                "Field 'OBJ' of type " + typeName + " cannot be stored in a binary snapshot");
    }
    EXPECT_EQ(stream.Size(), 4);  // the stream is untouched
    EXPECT_EQ(table->TableState(), vyn::mtstBrowse);

    // Left out (hidden, not saved), the rest of the table saves and loads.
    table->FieldByName(u"OBJ")->SetVisible(false);
    // The non-visible options are cleared, so the hidden OBJ field is left out of the snapshot.
    format.SetsfNonVisible({});
    const Bytes bytes = snaptest::Save(*table, format);
    auto target = std::make_unique<vyn::TvynMemTable>(nullptr);
    snaptest::Load(*target, format, bytes);
    EXPECT_EQ(memtest::ColumnText(*target, u"N"), std::vector<std::string>{"5"});

    // A stream that names the type is refused when read.
    Bytes named = bytes;
    const Bytes integer = snaptest::FromHex("06 07 49 6E 74 65 67 65 72");  // "Integer"
    // The text entry for N's type name must be found before it can be swapped for the refused
    // type's name.
    auto at = std::search(named.begin(), named.end(), integer.begin(), integer.end());
    ASSERT_NE(at, named.end());
    // erase invalidates at, so at is reassigned to the gap it leaves, which is where the new entry
    // is inserted.
    at = named.erase(at, at + static_cast<long>(integer.size()));
    // A text entry here is a 06 tag, one length byte, then the characters; the one-byte length
    // holds the short type names tested.
    Bytes text = {0x06, static_cast<uint8_t>(typeName.size())};
    text.insert(text.end(), typeName.begin(), typeName.end());
    named.insert(at, text.begin(), text.end());
    auto other = std::make_unique<vyn::TvynMemTable>(nullptr);
    try {
      // A fresh table is used, so the refusal must come from reading the type name in the stream.
      snaptest::Load(*other, format, named);
      ADD_FAILURE() << "loaded";
    } catch (const vyn::EMemTableError& e) {
      EXPECT_NE(rtl::ToUtf8(e.Message()).find("cannot be stored in a binary snapshot"),
                std::string::npos);
    }
  }
}

}  // namespace
