// The writer copies wide string values straight from the record (inline in
// mtpfFast, from the value's block in mtpfSmall) into the stream. Every value
// must come out as the value writer writes the field object's AsWideString:
// that is the model here, applied record by record to the same table. The
// event settings either leave the direct path on (an identity decompression
// hook is only consulted by the field) or must turn it off (a hook that
// really transforms the stored bytes).
#include <string>
#include <vector>

#include "SnapshotFixture.h"
#include "dataset/Field.h"
#include "rtl/ValueWriter.h"

namespace {

using snaptest::Bytes;

constexpr int kShort = 6;  // size of the short field, in UTF-16 units
constexpr int kLong = 300;

// Values set on both fields; the short field cuts them at kShort units.
const std::vector<std::u16string> kValues = {
    u"",
    u"J",
    u"abc",
    u"\u4F7F\u7528",                 // BMP: wide form
    u"caf\u00E9",                    // UTF-8 form
    u"x\U0001F600",                  // a surrogate pair
    u"abcdef",                       // the short field's full size
    u"abcdefgh",                     // cut to the full size
    u"abcde\U0001F600",              // the cut would split a pair: five units kept
    u"\xD800 lone",                  // an unpaired surrogate: wide form, every unit kept
    std::u16string(kLong, u'x'),     // the long field's full size, long length tag
    std::u16string(200, u'\u4F7F'),  // long wide form
};

Bytes ModelRecords(vyn::TvynCustomMemTable& table) {
  return snaptest::ModelRecords(table, [](rtl::TValueWriter& w, db::TField* field) {
    if (field->DataType() == db::ftWideString)
      w.WriteString(field->AsWideString());
    else
      w.WriteInteger(field->AsInteger());
  });
}

enum class Hooks { None, IdentityDecompress, Transforming };

struct Setting {
  vyn::TvynPerformance Performance;
  Hooks Events;
};

void PrintTo(const Setting& s, std::ostream* os) {
  *os << "storage mode " << static_cast<int>(s.Performance) << ", hooks "
      << static_cast<int>(s.Events);
}

// Stores each byte inverted; reads them back inverted again.
void Invert(const uint8_t* buffer, int& size, const uint8_t*& result, std::vector<uint8_t>& out) {
  out.assign(buffer, buffer + std::max(size, 0));
  for (uint8_t& b : out) b = static_cast<uint8_t>(~b);
  result = out.data();
}

class DirectWideTest : public ::testing::TestWithParam<Setting> {};

TEST_P(DirectWideTest, WideStringsAreWhatTheFieldObjectGives) {
  auto table = memtest::MakeTable({{u"N", db::ftInteger, 0},
                                   {u"W", db::ftWideString, kShort},
                                   {u"L", db::ftWideString, kLong}},
                                  false);
  table->SetPerformance(GetParam().Performance);
  std::vector<uint8_t> packed, unpacked;
  switch (GetParam().Events) {
    case Hooks::None:
      break;
    case Hooks::IdentityDecompress:
      table->OnDecompressField = [](vyn::TvynCustomMemTable*, db::TField*, const uint8_t*, int&,
                                    const uint8_t*&) {};
      break;
    case Hooks::Transforming:
      table->OnCompressField = [&](vyn::TvynCustomMemTable*, db::TField*, const uint8_t* b,
                                   int& size, const uint8_t*& r) { Invert(b, size, r, packed); };
      table->OnDecompressField = [&](vyn::TvynCustomMemTable*, db::TField*, const uint8_t* b,
                                     int& size, const uint8_t*& r) { Invert(b, size, r, unpacked); };
      break;
  }
  table->Open();
  int n = 0;
  for (const std::u16string& v : kValues) {
    memtest::AppendRow(*table, {rtl::Variant(++n), rtl::Variant(v), rtl::Variant(v)});
    memtest::AppendRow(*table, {rtl::Variant(++n), rtl::Variant::Null(), rtl::Variant(v)});
  }
  memtest::AppendRow(*table, {rtl::Variant(++n), rtl::Variant::Null(), rtl::Variant::Null()});

  // The fixture must hold what it claims: cut values and the pair kept whole.
  table->First();
  table->MoveBy(2 * 7);
  ASSERT_EQ(table->Fields().Fields(1)->AsWideString(), u"abcdef");
  table->MoveBy(2);
  ASSERT_EQ(table->Fields().Fields(1)->AsWideString(), u"abcde");

  snaptest::ExpectSavedRecordList(*table, ModelRecords(*table));
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndHooks, DirectWideTest,
    ::testing::Values(Setting{vyn::mtpfFast, Hooks::None},
                      Setting{vyn::mtpfBalanced, Hooks::None},
                      Setting{vyn::mtpfSmall, Hooks::None},
                      Setting{vyn::mtpfFast, Hooks::IdentityDecompress},
                      Setting{vyn::mtpfSmall, Hooks::IdentityDecompress},
                      Setting{vyn::mtpfSmall, Hooks::Transforming}),
    [](const auto& info) {
      return "mode" + std::to_string(static_cast<int>(info.param.Performance)) + "_hooks" +
             std::to_string(static_cast<int>(info.param.Events));
    });

}  // namespace
