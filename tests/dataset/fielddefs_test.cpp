// Field definitions: the flat definition list's naming, flat numbering, lookups by
// name and the field class each definition creates.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FieldFixture.h"
#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "rtl/Utf.h"

using namespace db;
using fieldtest::OneRecordDataSet;
using rtl::U;

namespace {

std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "<none>";
}

// "name=FieldNo" for every entry of the flat list.
std::vector<std::string> Flat(TFieldDefs& defs) {
  TFieldDefList list(&defs);
  // Update is called before Count and Strings are read, so the list is built from the definitions
  // as they stand at this point.
  list.Update();
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i)
    out.push_back(rtl::ToUtf8(list.Strings(i)) + "=" + std::to_string(list.FieldDefs(i)->FieldNo()));
  return out;
}

// Numbers are taken in depth-first order, and ADT children get their own numbers. Array elements
// all share the number after the array, yet the array still uses one slot per element: PHONES=5
// with three elements gives 5+1+3, so NAME=9.
TEST(FieldDefListTest, NamesAndNumbersOfNestedDefinitions) {
  TFieldDefs defs(nullptr);
  defs.Add(u"ID", ftInteger);
  TFieldDef* addr = defs.Add(u"ADDR", ftADT);
  addr->ChildDefs().Add(u"CITY", ftString, 20);
  addr->ChildDefs().Add(u"ZIP", ftString, 5);
  TFieldDef* arr = defs.Add(u"PHONES", ftArray, 3);
  arr->ChildDefs().Add(u"PHONE", ftString, 12);
  defs.Add(u"NAME", ftString, 30);
  EXPECT_EQ(Flat(defs), (std::vector<std::string>{"ID=1", "ADDR=2", "ADDR.CITY=3", "ADDR.ZIP=4", "PHONES=5",
                                                   "PHONES[0]=6", "PHONES[1]=6", "PHONES[2]=6", "NAME=9"}));
}

// Each PTS element spans three numbers (PT, X, Y), and both elements repeat 2..4. Two elements use
// slots 2..7, so OUTER=8. The unnamed INNER still appears as OUTER.INNER, but its child V is
// listed without any prefix.
TEST(FieldDefListTest, ArrayOfAdtAndUnnamedAdt) {
  TFieldDefs defs(nullptr);
  TFieldDef* arr = defs.Add(u"PTS", ftArray, 2);
  TFieldDef* pt = arr->ChildDefs().Add(u"PT", ftADT);
  pt->ChildDefs().Add(u"X", ftInteger);
  pt->ChildDefs().Add(u"Y", ftInteger);
  TFieldDef* outer = defs.Add(u"OUTER", ftADT);
  TFieldDef* hidden = outer->ChildDefs().Add(u"INNER", ftADT);
  hidden->SetAttributes({faUnNamed});
  hidden->ChildDefs().Add(u"V", ftInteger);
  EXPECT_EQ(Flat(defs), (std::vector<std::string>{"PTS=1", "PTS[0]=2", "PTS[0].X=3", "PTS[0].Y=4", "PTS[1]=2",
                                                   "PTS[1].X=3", "PTS[1].Y=4", "OUTER=8", "OUTER.INNER=9",
                                                   "V=10"}));
}

// Unlike the unnamed ADT under OUTER above, an unnamed ADT used as an array element keeps the
// indexed prefix on its children (PTS[0].X, not X).
TEST(FieldDefListTest, UnnamedAdtElementOfArrayStillPrefixesItsChildren) {
  TFieldDefs defs(nullptr);
  TFieldDef* arr = defs.Add(u"PTS", ftArray, 2);
  TFieldDef* pt = arr->ChildDefs().Add(u"PT", ftADT);
  pt->SetAttributes({faUnNamed});
  pt->ChildDefs().Add(u"X", ftInteger);
  EXPECT_EQ(Flat(defs), (std::vector<std::string>{"PTS=1", "PTS[0]=2", "PTS[0].X=3", "PTS[1]=2", "PTS[1].X=3"}));
}

// This checks that the FullName a created child field reports matches a flat-list entry. For the
// unnamed element that name must be PTS[n].X.
TEST(FieldDefListTest, FieldsOfAnUnnamedAdtElementAreFoundInTheFlatList) {
  OneRecordDataSet ds;
  TFieldDef* arr = ds.FieldDefs().Add(u"PTS", ftArray, 2);
  TFieldDef* pt = arr->ChildDefs().Add(u"PT", ftADT);
  pt->SetAttributes({faUnNamed});
  pt->ChildDefs().Add(u"X", ftInteger);
  auto* array = static_cast<TObjectField*>(arr->CreateField(&ds));
  // The flat list is updated after CreateField, so the lookup sees the same definitions the fields
  // were built from.
  ds.FieldDefList().Update();
  ASSERT_EQ(array->FieldCount(), 2);
  for (TField* element : array->Fields()) {
    auto* record = static_cast<TObjectField*>(element);
    ASSERT_EQ(record->FieldCount(), 1);
    TField* x = record->Fields().Fields(0);
    EXPECT_GE(ds.FieldDefList().IndexOf(x->FullName()), 0) << rtl::ToUtf8(x->FullName());
  }
}

// Lookups by name ignore case: "num" finds NUM at index 1, and "Num" counts as a duplicate. Errors
// from Find and Add are prefixed with the dataset name. The fourth Add argument sets Required.
TEST(FieldDefsTest, FindIndexOfAndErrors) {
  OneRecordDataSet ds;
  ds.SetName(u"Table1");
  TFieldDefs& defs = ds.FieldDefs();
  defs.Add(u"DTYPE", ftString, 20, true);
  defs.Add(u"NUM", ftFloat);
  EXPECT_EQ(defs.IndexOf(u"num"), 1);
  EXPECT_EQ(defs.IndexOf(u"none"), -1);
  EXPECT_TRUE(defs.Find(u"dtype")->Required());
  EXPECT_EQ(ErrorOf([&] { defs.Find(u"none"); }), "Table1: Field 'none' not found");
  EXPECT_EQ(ErrorOf([&] { defs.Add(u"Num", ftInteger); }), "Table1: Duplicate field name 'Num'");
  EXPECT_EQ(ErrorOf([&] { defs.Items(2); }), "List index out of bounds (2)");
  // After a definition item changes, Updated drops back to false. Update then fires OnUpdate only
  // once, because the first call marks the definitions updated and the second call does nothing.
  defs.SetUpdated(true);
  defs.Items(1)->SetSize(0);
  EXPECT_FALSE(defs.Updated()) << "a change invalidates the definitions";
  int reads = 0;
  defs.OnUpdate = [&] { ++reads; };
  defs.Update();
  defs.Update();
  EXPECT_EQ(reads, 1);
}

// Assign must build new child definitions rather than share pointers. The copy keeps Precision,
// and the copied child's Parent is the copy's own ADT definition.
TEST(FieldDefsTest, AssignCopiesChildrenDeeply) {
  TFieldDefs a(nullptr);
  TFieldDef* adt = a.Add(u"A", ftADT);
  adt->ChildDefs().Add(u"B", ftBCD, 2)->SetPrecision(10);
  TFieldDefs b(nullptr);
  b.Assign(a);
  ASSERT_EQ(b.Count(), 1);
  ASSERT_EQ(b.Items(0)->ChildDefs().Count(), 1);
  EXPECT_EQ(b.Items(0)->ChildDefs().Items(0)->Precision(), 10);
  EXPECT_NE(b.Items(0)->ChildDefs().Items(0), adt->ChildDefs().Items(0));
  EXPECT_EQ(b.Items(0)->ChildDefs().Items(0)->Parent(), b.Items(0));
}

// One row per data type: the size passed to Add, the class name CreateField must produce, and the
// DataSize that field reports.
struct ClassCase {
  TFieldType type;
  int size;
  const char* className;
  int dataSize;
};

TEST(CreateFieldTest, ClassPerDataType) {
  // DataSize is derived from size differently per type. String types add one (20 to 21, 38 to 39).
  // Wide strings double size+1 (10 to 22, 3 to 8). VarBytes adds two (7 to 9). Blob, memo and
  // object types report 0.
  const ClassCase cases[] = {
      {ftString, 20, "TStringField", 21},      {ftFixedChar, 4, "TStringField", 5},
      {ftWideString, 10, "TWideStringField", 22}, {ftFixedWideChar, 3, "TWideStringField", 8},
      {ftSmallint, 0, "TSmallintField", 2},    {ftInteger, 0, "TIntegerField", 4},
      {ftWord, 0, "TWordField", 2},            {ftBoolean, 0, "TBooleanField", 2},
      {ftFloat, 0, "TFloatField", 8},          {ftCurrency, 0, "TCurrencyField", 8},
      {ftBCD, 4, "TBCDField", 34},             {ftFMTBcd, 6, "TFMTBCDField", 34},
      {ftDate, 0, "TDateField", 4},            {ftTime, 0, "TTimeField", 4},
      {ftDateTime, 0, "TDateTimeField", 8},    {ftBytes, 7, "TBytesField", 7},
      {ftVarBytes, 7, "TVarBytesField", 9},    {ftAutoInc, 0, "TAutoIncField", 4},
      {ftBlob, 0, "TBlobField", 0},            {ftMemo, 0, "TMemoField", 0},
      {ftGraphic, 0, "TGraphicField", 0},      {ftFmtMemo, 0, "TMemoField", 0},
      {ftOraBlob, 0, "TBlobField", 0},         {ftOraClob, 0, "TMemoField", 0},
      {ftWideMemo, 0, "TWideMemoField", 0},    {ftLargeint, 0, "TLargeintField", 8},
      {ftGuid, 38, "TGuidField", 39},          {ftTimeStamp, 0, "TSQLTimeStampField", 16},
      {ftLongWord, 0, "TLongWordField", 4},    {ftShortint, 0, "TShortintField", 4},
      {ftByte, 0, "TByteField", 4},            {ftExtended, 0, "TExtendedField", 10},
      {ftADT, 0, "TADTField", 0},              {ftArray, 2, "TArrayField", 0},
  };
  // Each case uses a fresh dataset, so the created field is always Fields(0) and earlier cases
  // cannot leave duplicates behind.
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.className);
    OneRecordDataSet ds;
    TFieldDef* def = ds.FieldDefs().Add(u"F", c.type, c.size);
    TField* f = def->CreateField(&ds);
    EXPECT_EQ(rtl::ToUtf8(f->ClassName()), c.className);
    EXPECT_EQ(f->DataType(), c.type);
    EXPECT_EQ(f->DataSize(), c.dataSize);
    EXPECT_EQ(f->DataSet(), &ds);
    // CreateField also adds the field to the dataset's Fields list and makes the dataset its
    // owner, not only its DataSet.
    EXPECT_EQ(ds.Fields().Fields(0), f);
    EXPECT_EQ(f->Owner(), &ds);
  }
}

// For these types DefaultFieldClass returns null, so CreateField throws and must not leave a
// half-built field in the dataset's Fields.
TEST(CreateFieldTest, UnsupportedTypesHaveNoClass) {
  for (TFieldType t : {ftUnknown, ftCursor, ftReference, ftDataSet, ftVariant, ftInterface, ftIDispatch,
                       ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle}) {
    EXPECT_EQ(DefaultFieldClass(t), nullptr) << int(t);
    OneRecordDataSet ds;
    TFieldDef* def = ds.FieldDefs().Add(u"X", t);
    EXPECT_EQ(ErrorOf([&] { def->CreateField(&ds); }), "Field 'X' is of an unknown type");
    EXPECT_EQ(ds.Fields().Count(), 0);
  }
}

// Definition settings carry over to the field. faHiddenCol makes it invisible, and faFixed turns
// an ftString field into ftFixedChar. Precision and Size are copied, and an InternalCalcField
// definition yields fkInternalCalc.
TEST(CreateFieldTest, AttributesBecomeFieldProperties) {
  OneRecordDataSet ds;
  TFieldDef* def = ds.FieldDefs().Add(u"CODE", ftString, 8, true);
  def->SetAttributes({faRequired, faReadonly, faHiddenCol, faFixed});
  TFieldDef* bcd = ds.FieldDefs().Add(u"AMOUNT", ftBCD, 2);
  bcd->SetPrecision(12);
  TFieldDef* calc = ds.FieldDefs().Add(u"TMP", ftInteger);
  calc->SetInternalCalcField(true);
  auto* code = static_cast<TStringField*>(def->CreateField(&ds));
  EXPECT_TRUE(code->Required());
  EXPECT_TRUE(code->ReadOnly());
  EXPECT_FALSE(code->Visible());
  EXPECT_TRUE(code->FixedChar());
  EXPECT_EQ(code->DataType(), ftFixedChar);
  // The third CreateField argument overrides the field name, while the definition's other
  // properties still apply.
  auto* amount = static_cast<TBCDField*>(bcd->CreateField(&ds, nullptr, u"RENAMED"));
  EXPECT_EQ(amount->Precision(), 12);
  EXPECT_EQ(amount->Size(), 2);
  EXPECT_EQ(amount->FieldName(), u"RENAMED");
  EXPECT_EQ(calc->CreateField(&ds)->FieldKind(), fkInternalCalc);
}

// Child fields are named exactly as the flat list names them (ADDR.CITY, PHONES[1]) and share the
// dataset. They live only in their object field's Fields, which keeps the dataset's count at the
// two top-level fields.
TEST(CreateFieldTest, ObjectFieldsGetChildrenNamedLikeTheFlatList) {
  OneRecordDataSet ds;
  TFieldDef* addr = ds.FieldDefs().Add(u"ADDR", ftADT);
  addr->ChildDefs().Add(u"CITY", ftString, 20);
  TFieldDef* arr = ds.FieldDefs().Add(u"PHONES", ftArray, 2);
  arr->ChildDefs().Add(u"PHONE", ftString, 12);
  auto* adt = static_cast<TObjectField*>(addr->CreateField(&ds));
  auto* array = static_cast<TObjectField*>(arr->CreateField(&ds));
  ASSERT_EQ(adt->FieldCount(), 1);
  EXPECT_EQ(adt->Fields().Fields(0)->FullName(), u"ADDR.CITY");
  EXPECT_EQ(adt->Fields().Fields(0)->DataSet(), &ds);
  ASSERT_EQ(array->FieldCount(), 2);
  EXPECT_EQ(array->Fields().Fields(1)->FullName(), u"PHONES[1]");
  EXPECT_EQ(ds.Fields().Count(), 2) << "children are listed by their object field, not the dataset";
  ds.FieldDefList().Update();
  // Every child FullName must resolve in the updated flat list; a naming mismatch would give -1
  // here.
  for (TField* child : adt->Fields()) EXPECT_GE(ds.FieldDefList().IndexOf(child->FullName()), 0);
  for (TField* child : array->Fields()) EXPECT_GE(ds.FieldDefList().IndexOf(child->FullName()), 0);
}

}  // namespace
