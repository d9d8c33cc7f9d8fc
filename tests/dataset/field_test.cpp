// Field classes: native buffers, conversions, errors, text, defaults and events.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "FieldFixture.h"
#include "dataset/DBError.h"
#include "dataset/FieldClasses.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Stream.h"
#include "rtl/Utf.h"

using namespace db;
using fieldtest::OneRecordDataSet;
using rtl::U;

namespace {

// Converts a field's UTF-16 String to UTF-8 so names and texts can go into SCOPED_TRACE,
// std::to_string results and std::string comparisons.
std::string Utf8(const String& s) { return rtl::ToUtf8(s); }

// The message of the exception fn raises, or "<none>".
std::string ErrorOf(const std::function<void()>& fn) {
  // Only rtl::Exception is caught here; any other exception type leaves this helper and fails the
  // test through gtest.
  try {
    fn();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "<none>";
}

// Renders bytes as two upper-case hex digits each, separated by single spaces, so the bytes
// 0x2C,0x01 give "2C 01" and an empty input gives "".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // The separator is added before every byte except the first, so there is no trailing space.
    if (!out.empty()) out += ' ';
    // The high nibble comes first; for 0xE9 this gives 'E' then '9'.
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Each test gets a fresh fixture, so the one-record dataset and the settings made in SetUp start
// over for every test.
class FieldTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Expected bytes and texts below depend on these settings: windows-1252 makes U+00E9 one byte
    // E9, and the separators and formats fix how numbers, dates, times and currency are written
    // and parsed.
    rtl::SetAnsiCodePage("windows-1252");
    rtl::TFormatSettings& fs = rtl::FormatSettings();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u':';
    // Date text such as "2021-03-04" and the edit text of date-time fields in the format tests
    // follow this short date format together with the '-' separator.
    fs.ShortDateFormat = u"yyyy-mm-dd";
    fs.LongTimeFormat = u"hh:nn:ss";
    fs.CurrencyString = u"$";
    // With these currency settings, 3.5 is displayed as "$3.50": the symbol goes first with no
    // space, followed by two decimals.
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    fs.CurrencyDecimals = 2;
  }

  // A field of class T named name in ds; size < 0 keeps the class default.
  template <class T>
  T* Make(const char* name = "F", int size = -1) {
    // The dataset is passed to the constructor and then set again through SetDataSet; SetDataSet
    // is the step that can fail, for example on a duplicate name.
    auto* f = new T(&ds);
    // Only classes with a settable size should get a size here; an integer field refuses SetSize
    // with "Invalid field size".
    if (size >= 0) f->SetSize(size);
    // The name is set before SetDataSet, so the dataset's duplicate-name check sees the final
    // name.
    f->SetFieldName(U(name));
    f->SetDataSet(&ds);
    return f;
  }

  // Every field made by Make writes into this dataset's single record; ds.Raw(f) returns the bytes
  // stored for f.
  OneRecordDataSet ds;
};

// ---------------------------------------------------------------- native buffers --

struct BufferCase {
  const char* name;
  // Builds the field under test on the fixture, so each case can pick its own class and size.
  std::function<TField*(FieldTest&)> make;
  std::function<void(TField*)> assign;
  // Compared with Hex(ds.Raw(f)) after assign has run, so the bytes are little-endian in the order
  // they are stored.
  std::string hex;  // expected stored bytes
};

TEST_F(FieldTest, NativeBuffersHaveThePlatformLayout) {
  // Worked example for the integer case: 300 is 0x0000012C, stored low byte first as "2C 01 00
  // 00". For size-5 strings the buffer is 6 bytes, size plus a terminating zero.
  const BufferCase cases[] = {
      {"string cut to size, zero-terminated", [](FieldTest& t) { return t.Make<TStringField>("F", 5); },
       [](TField* f) { f->SetAsString(u"abcdefg"); }, "61 62 63 64 65 00"},
      {"string shorter than size is zero-padded", [](FieldTest& t) { return t.Make<TStringField>("F", 4); },
       [](TField* f) { f->SetAsString(u"ab"); }, "61 62 00 00 00"},
      {"string in the ANSI code page", [](FieldTest& t) { return t.Make<TStringField>("F", 3); },
       [](TField* f) { f->SetAsString(u"\u00e9\u20ac"); }, "E9 80 00 00"},
      {"wide string cut to size", [](FieldTest& t) { return t.Make<TWideStringField>("F", 3); },
       [](TField* f) { f->SetAsString(u"abcd"); }, "61 00 62 00 63 00 00 00"},
      {"smallint", [](FieldTest& t) { return t.Make<TSmallintField>(); },
       [](TField* f) { f->SetAsInteger(-2); }, "FE FF"},
      {"word", [](FieldTest& t) { return t.Make<TWordField>(); },
       [](TField* f) { f->SetAsInteger(65535); }, "FF FF"},
      {"integer", [](FieldTest& t) { return t.Make<TIntegerField>(); },
       [](TField* f) { f->SetAsInteger(300); }, "2C 01 00 00"},
      {"shortint is widened to 32 bits", [](FieldTest& t) { return t.Make<TShortintField>(); },
       [](TField* f) { f->SetAsInteger(-1); }, "FF FF FF FF"},
      {"byte is widened to 32 bits", [](FieldTest& t) { return t.Make<TByteField>(); },
       [](TField* f) { f->SetAsInteger(200); }, "C8 00 00 00"},
      {"longword", [](FieldTest& t) { return t.Make<TLongWordField>(); },
       [](TField* f) { f->SetAsLargeInt(4000000000LL); }, "00 28 6B EE"},
      {"largeint", [](FieldTest& t) { return t.Make<TLargeintField>(); },
       [](TField* f) { f->SetAsLargeInt(-2); }, "FE FF FF FF FF FF FF FF"},
      {"boolean is 16-bit 1", [](FieldTest& t) { return t.Make<TBooleanField>(); },
       [](TField* f) { f->SetAsBoolean(true); }, "01 00"},
      {"float", [](FieldTest& t) { return t.Make<TFloatField>(); },
       [](TField* f) { f->SetAsFloat(1.5); }, "00 00 00 00 00 00 F8 3F"},
      {"currency field holds a double", [](FieldTest& t) { return t.Make<TCurrencyField>(); },
       [](TField* f) { f->SetAsCurrency(rtl::Currency::FromRaw(25000)); }, "00 00 00 00 00 00 04 40"},
      {"extended is the 10-byte real", [](FieldTest& t) { return t.Make<TExtendedField>(); },
       [](TField* f) { f->SetAsFloat(1.0); }, "00 00 00 00 00 00 00 80 FF 3F"},
      {"date is the time stamp day number", [](FieldTest& t) { return t.Make<TDateField>(); },
       [](TField* f) { f->SetAsDateTime(rtl::EncodeDate(2000, 1, 1)); }, "08 24 0B 00"},
      {"time is milliseconds since midnight", [](FieldTest& t) { return t.Make<TTimeField>(); },
       [](TField* f) { f->SetAsDateTime(0.5); }, "00 2E 93 02"},
      {"bytes are zero-padded", [](FieldTest& t) { return t.Make<TBytesField>("F", 4); },
       [](TField* f) { f->SetAsBytes({1, 2}); }, "01 02 00 00"},
      {"var bytes carry a 16-bit length", [](FieldTest& t) { return t.Make<TVarBytesField>("F", 3); },
       [](TField* f) { f->SetAsBytes({7, 8, 9, 10}); }, "03 00 07 08 09"},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    TField* f = c.make(*this);
    c.assign(f);
    // The time case stores 0.5 day as 43,200,000 ms, which is 0x02932E00 and gives "00 2E 93 02".
    EXPECT_EQ(Hex(ds.Raw(f)), c.hex);
    // The stored buffer must be exactly DataSize() bytes, so padding and terminators count toward
    // the declared size.
    EXPECT_EQ(static_cast<int>(ds.Raw(f).size()), f->DataSize());
    // Each case's field is deleted before the next case is built, so the cases do not add up
    // fields in ds.
    delete f;
  }
}

TEST_F(FieldTest, DateTimeBufferIsMillisecondsSinceYearOne) {
  auto* f = Make<TDateTimeField>();
  // Noon on 2000-01-01; day 730120 in the time-stamp count that the date case stores.
  f->SetAsDateTime(rtl::EncodeDate(2000, 1, 1) + 0.5);
  double msecs;
  std::string raw = ds.Raw(f);
  ASSERT_EQ(raw.size(), sizeof msecs);
  std::memcpy(&msecs, raw.data(), sizeof msecs);
  // 730120 days × 86,400,000 ms plus 43,200,000 ms for noon gives 63,082,411,200,000.
  EXPECT_EQ(msecs, 63082411200000.0);
  // Reading the value back must give the exact double that was set, so the conversion to
  // milliseconds loses nothing for this value.
  EXPECT_EQ(f->AsDateTime(), rtl::EncodeDate(2000, 1, 1) + 0.5);
}

TEST_F(FieldTest, BcdFieldStoresABcdRecord) {
  auto* f = Make<TBCDField>();
  // Currency raw values are scaled by 10000, so a raw value of 123456 is 12.3456.
  f->SetAsCurrency(rtl::Currency::FromRaw(123456));  // 12.3456
  // A BCD field stores a 34-byte BCD record no matter what value it holds, unlike the smaller
  // native numeric buffers.
  ASSERT_EQ(ds.Raw(f).size(), 34u);
  EXPECT_EQ(f->AsCurrency().Value, 123456);
  EXPECT_EQ(f->AsString(), u"12.3456");
  auto* g = Make<TFMTBCDField>("G");
  // An FMT BCD field defaults to precision 15 and size 8; size here counts decimals, not bytes.
  EXPECT_EQ(g->Precision(), 15);
  EXPECT_EQ(g->Size(), 8);
  // -1234567890.125 has 10 integer digits plus 8 decimal places at size 8, 18 in total, which is
  // more than precision 15 allows.
  EXPECT_EQ(ErrorOf([&] { g->SetAsString(u"-1234567890.125"); }), "BCD overflow")
      << "18 digits do not fit a precision of 15";
  // Raising the precision to 20 lets the same text be stored and read back unchanged, as an FMT
  // BCD variant.
  g->SetPrecision(20);
  g->SetAsString(u"-1234567890.125");
  EXPECT_EQ(g->AsString(), u"-1234567890.125");
  EXPECT_EQ(g->AsVariant().VarType(), rtl::varFMTBcd);
}

// ---------------------------------------------------------------- conversions -----

struct ConversionCase {
  const char* name;
  std::function<TField*(FieldTest&)> make;
  std::function<void(TField*)> assign;
  // Runs after assign; an error raised by either step becomes the result text, so expected may be
  // a value or a message.
  std::function<std::string(TField*)> read;
  std::string expected;  // the value read, or the error text
};

TEST_F(FieldTest, ConversionsBetweenTypes) {
  // Reads a field as its plain AsString text, converted to UTF-8 for comparison.
  auto str = [](TField* f) { return Utf8(f->AsString()); };
  // String fields raise errors when read ("'4x' is not a valid integer value", with no field
  // name), while numeric fields raise them when assigned, with "for field 'F'" added. 2.5 stored
  // into an integer rounds half to even, giving 2, while 3.7 read as an integer gives 4. 1.23456
  // as currency is raw 12346.
  const ConversionCase cases[] = {
      {"string -> integer", [](FieldTest& t) { return t.Make<TStringField>(); },
       [](TField* f) { f->SetAsString(u" 42"); }, [](TField* f) { return std::to_string(f->AsInteger()); }, "42"},
      {"string -> bad integer", [](FieldTest& t) { return t.Make<TStringField>(); },
       [](TField* f) { f->SetAsString(u"4x"); }, [](TField* f) { return std::to_string(f->AsInteger()); },
       "'4x' is not a valid integer value"},
      {"string -> boolean Y", [](FieldTest& t) { return t.Make<TStringField>(); },
       [](TField* f) { f->SetAsString(u"yes"); }, [](TField* f) { return std::string(f->AsBoolean() ? "T" : "F"); }, "T"},
      {"boolean -> string field", [](FieldTest& t) { return t.Make<TStringField>(); },
       [](TField* f) { f->SetAsBoolean(false); }, str, "F"},
      {"float -> string field", [](FieldTest& t) { return t.Make<TStringField>(); },
       [](TField* f) { f->SetAsFloat(2.5); }, str, "2.5"},
      {"string -> float", [](FieldTest& t) { return t.Make<TStringField>(); },
       [](TField* f) { f->SetAsString(u"2.25"); }, [](TField* f) { return std::to_string(f->AsFloat()); }, "2.250000"},
      {"integer -> text", [](FieldTest& t) { return t.Make<TIntegerField>(); },
       [](TField* f) { f->SetAsString(u"-17"); }, str, "-17"},
      {"integer from float rounds half to even", [](FieldTest& t) { return t.Make<TIntegerField>(); },
       [](TField* f) { f->SetAsFloat(2.5); }, str, "2"},
      {"integer from bad text", [](FieldTest& t) { return t.Make<TIntegerField>(); },
       [](TField* f) { f->SetAsString(u"12a"); }, str, "'12a' is not a valid integer value for field 'F'"},
      {"integer as boolean is refused", [](FieldTest& t) { return t.Make<TIntegerField>(); },
       [](TField* f) { f->SetAsInteger(1); }, [](TField* f) { return std::string(f->AsBoolean() ? "T" : "F"); },
       "Cannot access field 'F' as type Boolean"},
      {"integer as date is refused", [](FieldTest& t) { return t.Make<TIntegerField>(); },
       [](TField* f) { f->SetAsInteger(1); }, [](TField* f) { return std::to_string(f->AsDateTime()); },
       "Cannot access field 'F' as type DateTime"},
      {"boolean as integer is refused", [](FieldTest& t) { return t.Make<TBooleanField>(); },
       [](TField* f) { f->SetAsBoolean(true); }, [](TField* f) { return std::to_string(f->AsInteger()); },
       "Cannot access field 'F' as type Integer"},
      {"date as boolean is refused", [](FieldTest& t) { return t.Make<TDateField>(); },
       [](TField* f) { f->SetAsBoolean(true); }, str, "Cannot access field 'F' as type Boolean"},
      {"string as BCD is refused", [](FieldTest& t) { return t.Make<TStringField>(); },
       [](TField* f) { f->SetAsString(u"1"); }, [](TField* f) { f->AsBCD(); return std::string("read"); },
       "Cannot access field 'F' as type BCD"},
      {"blob as integer is refused", [](FieldTest& t) { return t.Make<TBlobField>(); },
       [](TField* f) { f->SetAsString(u"1"); }, [](TField* f) { return std::to_string(f->AsInteger()); },
       "Cannot access field 'F' as type Integer"},
      {"float -> integer rounds", [](FieldTest& t) { return t.Make<TFloatField>(); },
       [](TField* f) { f->SetAsFloat(3.7); }, [](TField* f) { return std::to_string(f->AsInteger()); }, "4"},
      {"float bad text", [](FieldTest& t) { return t.Make<TFloatField>(); },
       [](TField* f) { f->SetAsString(u"1,2,3"); }, str, "'1,2,3' is not a valid floating point value for field 'F'"},
      {"float -> currency", [](FieldTest& t) { return t.Make<TFloatField>(); },
       [](TField* f) { f->SetAsFloat(1.23456); }, [](TField* f) { return std::to_string(f->AsCurrency().Value); }, "12346"},
      {"date from text", [](FieldTest& t) { return t.Make<TDateField>(); },
       [](TField* f) { f->SetAsString(u"2021-03-04"); }, str, "2021-03-04"},
      {"time from text", [](FieldTest& t) { return t.Make<TTimeField>(); },
       [](TField* f) { f->SetAsString(u"13:14:15"); }, str, "13:14:15"},
      {"date time from float", [](FieldTest& t) { return t.Make<TDateTimeField>(); },
       [](TField* f) { f->SetAsFloat(36526.25); }, str, "2000-01-01 06:00:00"},
      {"largeint text", [](FieldTest& t) { return t.Make<TLargeintField>(); },
       [](TField* f) { f->SetAsString(u"9000000000"); }, [](TField* f) { return std::to_string(f->AsLargeInt()); },
       "9000000000"},
      {"bcd from float", [](FieldTest& t) { return t.Make<TBCDField>(); },
       [](TField* f) { f->SetAsFloat(0.5); }, str, "0.5"},
      {"bytes as text keep every byte", [](FieldTest& t) { return t.Make<TVarBytesField>("F", 4); },
       [](TField* f) { f->SetAsBytes({0x41, 0xFF, 0x00}); }, [](TField* f) { return std::to_string(f->AsString().size()); }, "3"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TField* f = c.make(*this);
    std::string got;
    // assign and read share this try block, so a failing assign skips read and its message is
    // compared instead.
    try {
      c.assign(f);
      got = c.read(f);
    } catch (const rtl::Exception& e) {
      got = e.what();
    }
    // SCOPED_TRACE above puts the case name on any failure, because one test covers all the cases.
    EXPECT_EQ(got, c.expected);
    delete f;
  }
}

// A refused value is reported with the class's own range unless MinValue/MaxValue are set; once
// set, those bounds replace the type range in the check and the message.
TEST_F(FieldTest, RangeChecksUseTheTypeRangeOrMinMax) {
  auto* s = Make<TSmallintField>("S");
  EXPECT_EQ(ErrorOf([&] { s->SetAsInteger(40000); }),
            "40000 is not a valid value for field 'S'. The allowed range is -32768 to 32767");
  // The field was still null before the failed assignment, and it stays null afterwards.
  EXPECT_TRUE(s->IsNull()) << "a refused value is not stored";
  auto* b = Make<TByteField>("B");
  EXPECT_EQ(ErrorOf([&] { b->SetAsInteger(-1); }),
            "-1 is not a valid value for field 'B'. The allowed range is 0 to 255");
  auto* i = Make<TIntegerField>("I");
  i->SetMinValue(1);
  i->SetMaxValue(5);
  EXPECT_EQ(ErrorOf([&] { i->SetAsInteger(6); }),
            "6 is not a valid value for field 'I'. The allowed range is 1 to 5");
  // The upper bound is inclusive: 5 is accepted when MaxValue is 5.
  i->SetAsInteger(5);
  EXPECT_EQ(i->AsInteger(), 5);
  auto* f = Make<TFloatField>("X");
  // Only MaxValue is set, and the message shows the lower bound as 0.
  f->SetMaxValue(1.5);
  EXPECT_EQ(ErrorOf([&] { f->SetAsFloat(2); }),
            "2 is not a valid value for field 'X'. The allowed range is 0 to 1.5");
}

TEST_F(FieldTest, NullValues) {
  // One field of each main class, all fresh and so all null in the record.
  TField* fields[] = {Make<TStringField>("A"), Make<TIntegerField>("B"), Make<TFloatField>("C"),
                      Make<TBooleanField>("D"), Make<TDateTimeField>("E"), Make<TBlobField>("G"),
                      Make<TWideStringField>("H"), Make<TBCDField>("I")};
  for (TField* f : fields) {
    SCOPED_TRACE(Utf8(f->FieldName()));
    EXPECT_TRUE(f->IsNull());
    EXPECT_TRUE(f->AsVariant().IsNull());
    // AsString is skipped for blobs, since a null blob is checked only through Text.
    if (!f->IsBlob()) EXPECT_EQ(f->AsString(), u"");
    // A null blob shows "(Blob)" while a non-null one shows "(BLOB)" (see the blob test), so the
    // case of the text tells whether the blob holds data.
    EXPECT_EQ(f->Text(), f->IsBlob() ? U("(Blob)") : String());
  }
  auto* i = static_cast<TIntegerField*>(fields[1]);
  // Reading a null integer gives 0 rather than an error.
  EXPECT_EQ(i->AsInteger(), 0);
  i->SetAsInteger(3);
  EXPECT_FALSE(i->IsNull());
  // Assigning a null variant clears the field, just as Clear does.
  i->SetAsVariant(rtl::Variant::Null());
  EXPECT_TRUE(i->IsNull());
  i->SetAsInteger(3);
  // Empty text sets a numeric field to null instead of failing to parse.
  i->SetAsString(u"");
  EXPECT_TRUE(i->IsNull()) << "empty text clears a number";
}

TEST_F(FieldTest, VariantKindsPerClass) {
  struct Case {
    std::function<TField*()> make;
    std::function<void(TField*)> assign;
    // The variant type that AsVariant reports for the class after assign.
    rtl::TVarType type;
  };
  const Case cases[] = {
      {[&] { return Make<TStringField>(); }, [](TField* f) { f->SetAsString(u"x"); }, rtl::varUString},
      {[&] { return Make<TSmallintField>(); }, [](TField* f) { f->SetAsInteger(1); }, rtl::varSmallint},
      {[&] { return Make<TIntegerField>(); }, [](TField* f) { f->SetAsInteger(1); }, rtl::varInteger},
      {[&] { return Make<TWordField>(); }, [](TField* f) { f->SetAsInteger(1); }, rtl::varWord},
      {[&] { return Make<TLargeintField>(); }, [](TField* f) { f->SetAsInteger(1); }, rtl::varInt64},
      {[&] { return Make<TBooleanField>(); }, [](TField* f) { f->SetAsBoolean(true); }, rtl::varBoolean},
      {[&] { return Make<TFloatField>(); }, [](TField* f) { f->SetAsFloat(1); }, rtl::varDouble},
      {[&] { return Make<TBCDField>(); }, [](TField* f) { f->SetAsFloat(1); }, rtl::varCurrency},
      {[&] { return Make<TDateField>(); }, [](TField* f) { f->SetAsDateTime(1); }, rtl::varDate},
      {[&] { return Make<TSQLTimeStampField>(); }, [](TField* f) { f->SetAsDateTime(1); }, rtl::varSQLTimeStamp},
      {[&] { return Make<TMemoField>(); }, [](TField* f) { f->SetAsString(u"m"); }, rtl::varUString},
      {[&] { return Make<TBlobField>(); }, [](TField* f) { f->SetAsString(u"b"); },
       static_cast<rtl::TVarType>(rtl::varArray | rtl::varByte)},
  };
  for (const Case& c : cases) {
    TField* f = c.make();
    SCOPED_TRACE(Utf8(f->ClassName()));
    c.assign(f);
    EXPECT_EQ(f->AsVariant().VarType(), c.type);
    // A value assigned back through its own variant survives unchanged.
    rtl::Variant v = f->AsVariant();
    f->SetAsVariant(v);
    try {
      // Byte arrays are compared by their bytes through VarToBytes; other kinds are compared with
      // VarSameValue.
      if (v.IsArray()) EXPECT_EQ(rtl::VarToBytes(f->AsVariant()), rtl::VarToBytes(v));
      else EXPECT_TRUE(rtl::VarSameValue(f->AsVariant(), v));
    } catch (const rtl::Exception& e) {
      // Failures in the variant helpers are recorded as test failures so the loop goes on to the
      // next class.
      ADD_FAILURE() << e.what();
    }
    delete f;
  }
}

// ---------------------------------------------------------------- text ------------

TEST_F(FieldTest, BooleanDisplayValues) {
  auto* b = Make<TBooleanField>("B");
  // A boolean field's default display width is 5.
  EXPECT_EQ(b->DisplayWidth(), 5);
  // The short input "t" is accepted and read back as the full true text "True".
  b->SetAsString(u"t");
  EXPECT_EQ(b->AsString(), u"True");
  // DisplayValues holds "true text;false text" and changes both what AsString shows and what
  // SetAsString accepts.
  b->SetDisplayValues(u"Oui;Non");
  EXPECT_EQ(b->AsString(), u"Oui");
  b->SetAsString(u"n");
  EXPECT_FALSE(b->AsBoolean());
  EXPECT_EQ(b->DisplayText(), u"Non");
  // Text that matches neither display value is refused, with the field name in the message.
  EXPECT_EQ(ErrorOf([&] { b->SetAsString(u"maybe"); }), "'maybe' is not a valid boolean value for field 'B'");
  b->SetDisplayValues(u"Ja");
  b->SetAsBoolean(false);
  // With no ';' in DisplayValues, the whole string becomes the true text and the false text is
  // empty.
  EXPECT_EQ(b->AsString(), u"") << "no text after the ';' means an empty false text";
}

TEST_F(FieldTest, DisplayAndEditFormats) {
  auto* f = Make<TFloatField>();
  f->SetAsFloat(1234.5);
  // Without a format, floats show their shortest plain form, with no thousands separator.
  EXPECT_EQ(f->DisplayText(), u"1234.5");
  f->SetDisplayFormat(u"#,##0.00");
  EXPECT_EQ(f->DisplayText(), u"1,234.50");
  // Text is the edit text; with no EditFormat it uses DisplayFormat.
  EXPECT_EQ(f->Text(), u"1,234.50") << "the edit text falls back to the display format";
  f->SetEditFormat(u"0.0");
  // EditFormat "0.0" controls Text only, while DisplayText keeps "1,234.50".
  EXPECT_EQ(f->Text(), u"1234.5");
  auto* c = Make<TCurrencyField>("C");
  c->SetAsFloat(3.5);
  EXPECT_EQ(c->DisplayText(), u"$3.50");
  // The currency symbol appears only in DisplayText; the edit text drops it but keeps two
  // decimals.
  EXPECT_EQ(c->Text(), u"3.50");
  auto* i = Make<TIntegerField>("I");
  i->SetAsInteger(7);
  i->SetDisplayFormat(u"000");
  EXPECT_EQ(i->DisplayText(), u"007");
  // DisplayFormat leaves AsString alone, so "007" is shown but AsString stays "7".
  EXPECT_EQ(i->AsString(), u"7");
  auto* d = Make<TDateTimeField>("D");
  d->SetAsDateTime(rtl::EncodeDate(2020, 2, 29));
  d->SetDisplayFormat(u"dd.mm.yy");
  EXPECT_EQ(d->DisplayText(), u"29.02.20");
  // For date-time fields, Text ignores DisplayFormat and uses the short date format from SetUp.
  EXPECT_EQ(d->Text(), u"2020-02-29");
}

TEST_F(FieldTest, TextEventsReplaceTheClassText) {
  auto* f = Make<TIntegerField>();
  f->SetAsInteger(5);
  // display is true for DisplayText and false for Text, and the handler's text replaces the
  // class's own formatting.
  f->OnGetText = [](TField* sender, String& text, bool display) {
    text = (display ? u"shown " : u"edit ") + sender->AsString();
  };
  EXPECT_EQ(f->DisplayText(), u"shown 5");
  EXPECT_EQ(f->Text(), u"edit 5");
  // OnSetText replaces parsing: SetText gives the raw text to the handler, which here stores its
  // length, so "abcd" gives 4.
  f->OnSetText = [](TField* sender, const String& text) { sender->SetAsInteger(static_cast<int>(text.size())); };
  f->SetText(u"abcd");
  EXPECT_EQ(f->AsInteger(), 4);
}

TEST_F(FieldTest, StringFieldsCutWithoutSplittingCharacters) {
  // Switches this test to UTF-8 so that é takes two bytes; SetUp sets windows-1252 again for the
  // next test.
  rtl::SetAnsiCodePage("UTF-8");
  auto* s = Make<TStringField>("S", 4);
  // "ab" takes 2 bytes and each é takes 2, so a size of 4 fits "abé"; the second é would need
  // bytes 5 and 6 and is dropped whole.
  s->SetAsString(u"ab\u00e9\u00e9");  // 6 bytes in UTF-8
  EXPECT_EQ(s->AsString(), u"ab\u00e9");
  auto* w = Make<TWideStringField>("W", 3);
  // Size 3 counts UTF-16 units; the emoji is a surrogate pair at units 3 and 4, so both halves are
  // dropped instead of keeping one.
  w->SetAsString(u"ab\U0001F600");  // the pair would be split at 3
  EXPECT_EQ(w->AsString(), u"ab");
  auto* fixed = Make<TStringField>("X", 6);
  // The fixed-char flag changes DataType to ftFixedChar.
  fixed->SetFixedChar(true);
  EXPECT_EQ(fixed->DataType(), ftFixedChar);
  fixed->SetAsString(u"ab   ");
  // Trailing spaces are removed when a fixed-char value is read.
  EXPECT_EQ(fixed->AsString(), u"ab");
}

// ---------------------------------------------------------------- properties ------

TEST_F(FieldTest, DisplayWidthDefaultsPerClass) {
  struct Case {
    std::function<TField*()> make;
    int width;
  };
  // Sized string fields default to their size and a GUID field to 38; the other classes listed
  // here default to 10, except boolean at 5.
  const Case cases[] = {
      {[&] { return Make<TStringField>("A", 30); }, 30},
      {[&] { return Make<TWideStringField>("B", 12); }, 12},
      {[&] { return Make<TGuidField>("C"); }, 38},
      {[&] { return Make<TIntegerField>("D"); }, 10},
      {[&] { return Make<TLargeintField>("E"); }, 10},
      {[&] { return Make<TFloatField>("F"); }, 10},
      {[&] { return Make<TBCDField>("G"); }, 10},
      {[&] { return Make<TDateTimeField>("H"); }, 10},
      {[&] { return Make<TBlobField>("I"); }, 10},
      {[&] { return Make<TMemoField>("J"); }, 10},
      {[&] { return Make<TBooleanField>("K"); }, 5},
  };
  for (const Case& c : cases) {
    TField* f = c.make();
    SCOPED_TRACE(Utf8(f->ClassName()));
    EXPECT_EQ(f->DisplayWidth(), c.width);
    // A default width is not counted as stored; only an explicit SetDisplayWidth replaces it, as 7
    // does below.
    EXPECT_FALSE(f->IsDisplayWidthStored());
    f->SetDisplayWidth(7);
    EXPECT_EQ(f->DisplayWidth(), 7);
  }
}

TEST_F(FieldTest, DisplayNameAndAlignment) {
  auto* f = Make<TStringField>("DNO");
  // With no label set, DisplayName falls back to the field name.
  EXPECT_EQ(f->DisplayName(), u"DNO");
  f->SetDisplayLabel(u"Number");
  EXPECT_EQ(f->DisplayName(), u"Number");
  EXPECT_EQ(f->DisplayLabel(), u"Number");
  // A label equal to the field name is still returned by DisplayLabel.
  f->SetDisplayLabel(u"DNO");
  EXPECT_EQ(f->DisplayLabel(), u"DNO");
  EXPECT_EQ(f->Alignment(), taLeftJustify);
  // Numeric fields default to right alignment and strings to left.
  EXPECT_EQ(Make<TFloatField>("N")->Alignment(), taRightJustify);
  // New fields take part in update and where clauses but not in the key.
  EXPECT_TRUE(f->ProviderFlags().Contains(pfInUpdate));
  EXPECT_TRUE(f->ProviderFlags().Contains(pfInWhere));
  EXPECT_FALSE(f->ProviderFlags().Contains(pfInKey));
  // An integer field's size cannot be set; the attempt is refused with this message.
  EXPECT_EQ(ErrorOf([&] { Make<TIntegerField>("I")->SetSize(4); }), "Invalid field size");
}

// ---------------------------------------------------------------- events ----------

TEST_F(FieldTest, OnValidateSeesTheCandidateValueAndCanRefuseIt) {
  auto* f = Make<TIntegerField>("N");
  // Set before the handlers are attached, so this assignment is not recorded in seen or changes.
  f->SetAsInteger(1);
  std::vector<std::string> seen;
  // The handler runs before the value is stored, and sender already reads as the candidate value;
  // raising here refuses the value and keeps the old one.
  f->OnValidate = [&](TField* sender) {
    seen.push_back(sender->IsNull() ? "null" : std::to_string(sender->AsInteger()));
    // Throws out of the handler, which aborts the assignment of 11.
    if (!sender->IsNull() && sender->AsInteger() > 10) DatabaseError("too big");
  };
  int changes = 0;
  f->OnChange = [&](TField*) { ++changes; };
  f->SetAsInteger(5);
  EXPECT_EQ(ErrorOf([&] { f->SetAsInteger(11); }), "too big");
  EXPECT_EQ(f->AsInteger(), 5) << "the refused value is not stored";
  f->Clear();
  // Clear also goes through validation and shows the candidate as null.
  EXPECT_EQ(seen, (std::vector<std::string>{"5", "11", "null"}));
  // Only the two accepted changes fire OnChange (5 and Clear); the refused 11 does not.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(f->AsInteger(), 0);
}

// ---------------------------------------------------------------- blobs -----------

TEST_F(FieldTest, BlobTextMappingKeepsEveryByte) {
  auto* b = Make<TBlobField>("PICT1");
  std::string all;
  // All 256 byte values, including zero and 0x80 to 0xFF, to check that none is lost or changed in
  // the text mapping.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  b->SetBlobBytes(all);
  EXPECT_EQ(b->BlobSize(), 256);
  String text = b->AsString();
  // Each byte becomes exactly one UTF-16 unit, so 256 bytes give 256 units.
  ASSERT_EQ(text.size(), 256u);
  auto* g = Make<TGraphicField>("G");
  // Writing that text into another blob-type field restores the original bytes, so AsString and
  // SetAsString invert each other for blobs.
  g->SetAsString(text);
  EXPECT_EQ(g->GetBlobBytes(), all);
  EXPECT_EQ(b->Text(), u"(BLOB)");
  b->Clear();
  EXPECT_TRUE(b->IsNull());
  EXPECT_EQ(b->Text(), u"(Blob)");
}

TEST_F(FieldTest, MemoFieldsReadTheirBytesAsText) {
  auto* m = Make<TMemoField>("M");
  m->SetAsString(u"caf\u00e9");
  // Memo text is stored in the ANSI code page set in SetUp, so é is the single byte E9.
  EXPECT_EQ(Hex(ds.Raw(m)), "63 61 66 E9");
  EXPECT_EQ(m->AsString(), u"caf\u00e9");
  EXPECT_EQ(m->Text(), u"(MEMO)");
  auto* w = Make<TWideMemoField>("W");
  w->SetAsString(u"\u4f7f\u7528");
  // A wide memo stores UTF-16 low byte first: U+4F7F gives "7F 4F".
  EXPECT_EQ(Hex(ds.Raw(w)), "7F 4F 28 75");
  EXPECT_EQ(w->AsString(), u"\u4f7f\u7528");
  EXPECT_EQ(w->BlobType(), ftWideMemo);
}

TEST_F(FieldTest, BlobStreamsAndFiles) {
  auto* b = Make<TBlobField>("B");
  rtl::TMemoryStream in;
  // The blob is loaded from this stream; the test expects exactly the 5 bytes written here.
  in.WriteBuffer("hello", 5);
  b->LoadFromStream(in);
  EXPECT_EQ(b->GetBlobBytes(), "hello");
  rtl::TMemoryStream out;
  b->SaveToStream(out);
  // Copies the stream's whole memory into a string to compare what SaveToStream wrote.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())), "hello");
  // The path uses gtest's temporary directory and is converted from UTF-8 into the library's
  // String type.
  String path = rtl::FromUtf8(::testing::TempDir() + "field_blob_test.bin");
  b->SaveToFile(path);
  auto* c = Make<TBlobField>("C");
  c->LoadFromFile(path);
  EXPECT_EQ(c->GetBlobBytes(), "hello");
}

// ---------------------------------------------------------------- fields list -----

TEST_F(FieldTest, FieldsListFindMoveAndDuplicates) {
  auto* a = Make<TStringField>("DTYPE");
  auto* b = Make<TStringField>("DNO");
  auto* c = Make<TIntegerField>("NUM");
  // Name lookup ignores case: "dno" finds the field named "DNO".
  EXPECT_EQ(ds.Fields().FindField(u"dno"), b);
  EXPECT_EQ(ds.Fields().FindField(u"nope"), nullptr);
  // FindField returns nullptr for a missing name, while FieldByName raises an error.
  EXPECT_EQ(ErrorOf([&] { ds.Fields().FieldByName(u"nope"); }), "Field 'nope' not found");
  EXPECT_EQ(c->Index(), 2);
  // Moving c to index 0 shifts the fields before it down by one, so a goes from 0 to 1.
  c->SetIndex(0);
  EXPECT_EQ(ds.Fields().Fields(0), c);
  EXPECT_EQ(a->Index(), 1);
  auto* dup = new TStringField(&ds);
  dup->SetFieldName(u"dtype");
  // The duplicate check also ignores case, so "dtype" clashes with "DTYPE".
  EXPECT_EQ(ErrorOf([&] { dup->SetDataSet(&ds); }), "Duplicate field name 'dtype'");
  // A refused SetDataSet leaves the field with no dataset.
  EXPECT_EQ(dup->DataSet(), nullptr);
  delete dup;
  delete b;
  // Deleting a field removes it from the dataset's list, leaving 2 of the 3.
  EXPECT_EQ(ds.Fields().Count(), 2) << "a deleted field leaves the list";
  EXPECT_EQ(ErrorOf([&] { ds.Fields().Fields(5); }), "List index out of bounds (5)");
}

TEST_F(FieldTest, OperationsWithoutDataSetAreRefused) {
  // Made on the stack with no owner and never bound, so every value access must fail.
  TStringField f(nullptr);
  f.SetFieldName(u"LONE");
  EXPECT_EQ(ErrorOf([&] { f.AsString(); }), "Field 'LONE' has no dataset");
  EXPECT_EQ(ErrorOf([&] { f.SetAsString(u"x"); }), "Field 'LONE' has no dataset");
}

TEST_F(FieldTest, LookupSetupIsCheckedWhenBinding) {
  auto* f = Make<TStringField>("L");
  // Setting the field kind to fkLookup is enough to make Lookup() true.
  f->SetFieldKind(fkLookup);
  EXPECT_TRUE(f->Lookup());
  // Bind(true) checks that all lookup settings are present; here none are set yet.
  EXPECT_EQ(ErrorOf([&] { f->Bind(true); }), "Lookup information for field 'L' is incomplete");
  // A field cannot use its own dataset as its lookup dataset.
  EXPECT_EQ(ErrorOf([&] { f->SetLookupDataSet(&ds); }), "Circular datalinks are not allowed");
  {
    OneRecordDataSet other;
    f->SetLookupDataSet(&other);
    f->SetKeyFields(u"A");
    f->SetLookupKeyFields(u"B");
    f->SetLookupResultField(u"C");
    // With a separate dataset and all three key and result names set, binding raises nothing.
    EXPECT_EQ(ErrorOf([&] { f->Bind(true); }), "<none>");
  }
  // other was destroyed at the end of the block above, and the field no longer refers to it.
  EXPECT_EQ(f->LookupDataSet(), nullptr) << "a destroyed lookup dataset is forgotten";
}

// An open dataset that answers Lookup from a table of key -> result texts.
class LookupSource : public OneRecordDataSet {
 public:
  // Maps the key value, as text, to the result text that Lookup returns.
  std::map<String, String> rows;
  // One "keyFields/resultFields" entry per Lookup call, so a test can count calls and check the
  // names passed.
  std::vector<std::string> calls;

  rtl::Variant Lookup(const String& keyFields, const rtl::Variant& keyValues,
                      const String& resultFields) override {
    calls.push_back(rtl::ToUtf8(keyFields + u"/" + resultFields));
    // The key variant is compared as a string; a key with no row gives null.
    auto it = rows.find(rtl::VarToStr(keyValues));
    if (it == rows.end()) return rtl::Variant::Null();
    return rtl::Variant(it->second);
  }

 protected:
  // These overrides make Open, Close and Active work without any records; GetRecord always answers
  // EOF.
  void InternalOpen() override { FOpen = true; }
  void InternalClose() override { FOpen = false; }
  bool IsCursorOpen() override { return FOpen; }
  db::TGetResult GetRecord(db::TRecordBuffer, db::TGetMode, bool) override { return db::grEOF; }

 private:
  bool FOpen = false;
};

TEST_F(FieldTest, LookupFieldTakesTheResultOfTheLookupDataSet) {
  LookupSource types;
  types.rows[u"J"] = u"Japanese";
  types.rows[u"E"] = u"English";
  auto* key = Make<TStringField>("DTYPE");
  auto* name = Make<TStringField>("TYPENAME", 12);
  name->SetFieldKind(fkLookup);
  name->SetLookupDataSet(&types);
  name->SetKeyFields(u"DTYPE");
  name->SetLookupKeyFields(u"CODE");
  name->SetLookupResultField(u"TEXT");

  // The key field is in ds and the lookup result comes from types, linked through the field names
  // set above.
  key->SetAsString(u"J");
  name->CalcLookupValue();
  // The lookup dataset is not open yet, so the value stays null and Lookup is never called.
  EXPECT_TRUE(name->IsNull()) << "a closed lookup dataset gives no value";
  EXPECT_TRUE(types.calls.empty());

  types.Open();
  ASSERT_TRUE(types.Active());
  // Once the dataset is open, each CalcLookupValue calls Lookup with the current key value and
  // stores the result.
  name->CalcLookupValue();
  EXPECT_EQ(name->AsString(), u"Japanese");
  key->SetAsString(u"E");
  name->CalcLookupValue();
  EXPECT_EQ(name->AsString(), u"English");
  key->SetAsString(u"X");
  name->CalcLookupValue();
  // A key with no row gives a null result, which clears the earlier "English".
  EXPECT_TRUE(name->IsNull()) << "no match gives null";
  // Every call passes the lookup key field and result field names, "CODE" and "TEXT", not the
  // dataset's own key field "DTYPE".
  EXPECT_EQ(types.calls, (std::vector<std::string>{"CODE/TEXT", "CODE/TEXT", "CODE/TEXT"}));
  // CalcLookupValue on a field that is not a lookup field raises this error.
  EXPECT_EQ(ErrorOf([&] { key->CalcLookupValue(); }), "Invalid field kind");
  types.Close();
}

}  // namespace
