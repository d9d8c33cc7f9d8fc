// Corrupt snapshots: every byte of a valid snapshot flipped, and every prefix of
// it, either loads or raises one of the engine's errors — never a crash, a hang
// or a leak (this suite runs under AddressSanitizer and UBSan). Inputs the
// fuzzer found are kept below as named cases.
#include "SnapshotFixture.h"
#include "rtl/Exception.h"

namespace {

using snaptest::Bytes;

class SnapshotCorruptionTest : public snaptest::SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    auto t = memtest::MakeTable({{u"S", db::ftString, 8},
                                 {u"W", db::ftWideString, 6},
                                 {u"N", db::ftInteger},
                                 {u"L", db::ftLargeint},
                                 {u"C", db::ftBCD, 4},
                                 {u"D", db::ftDateTime},
                                 {u"B", db::ftBoolean},
                                 {u"M", db::ftMemo},
                                 {u"G", db::ftGraphic},
                                 {u"V", db::ftVarBytes, 4}},
                                false);
    t->IndexDefs().Add(u"ByN", u"N", {db::ixDescending});
    t->Open();
    t->SetEnableVersioning(true);
    memtest::AppendRows(*t, {{rtl::Variant(u"ab"), rtl::Variant(u"\u4F7F"), rtl::Variant(7),
                              rtl::Variant(int64_t{1} << 40), rtl::Variant(rtl::Currency::FromRaw(15)),
                              rtl::Variant(45000.5), rtl::Variant(true), rtl::Variant(u"memo"),
                              rtl::VarFromBytes("\x89\x00", 2), rtl::VarFromBytes("\x01\x02", 2)},
                             {rtl::Variant::Null(), rtl::Variant::Null(), rtl::Variant(-1)}});
    t->First();
    t->Edit();
    t->FieldByName(u"N")->SetAsInteger(8);
    t->Post();
    vyn::TvynBinaryStreamFormat format;
    format.SetsfDeltas({vyn::sfSaveDeltas});
    valid = snaptest::Save(*t, format);
  }

  // Loads bytes into a fresh table or into one with a structure of its own;
  // only the engine's errors may come out.
  static void LoadEither(const Bytes& bytes, int which = 2) {
    for (int withFields = 0; withFields < 2; ++withFields) {
      if (which != 2 && which != withFields) continue;
      std::unique_ptr<vyn::TvynMemTable> t =
          withFields ? memtest::MakeTable({{u"S", db::ftString, 8}, {u"N", db::ftInteger}})
                     : std::make_unique<vyn::TvynMemTable>(nullptr);
      vyn::TvynBinaryStreamFormat format;
      try {
        snaptest::Load(*t, format, bytes);
      } catch (const rtl::Exception&) {
      }
      // Whatever happened, the table is back in browse state and can be saved.
      ASSERT_EQ(t->TableState(), vyn::mtstBrowse);
      ASSERT_FALSE(t->ControlsDisabled());
      if (t->Active()) {
        try {
          snaptest::Save(*t, format);
        } catch (const std::exception& e) {
          FAIL() << "a loaded table could not be saved: " << e.what();
        }
      }
    }
  }

  Bytes valid;
};

TEST_F(SnapshotCorruptionTest, TheValidSnapshotLoads) {
  auto t = std::make_unique<vyn::TvynMemTable>(nullptr);
  vyn::TvynBinaryStreamFormat format;
  snaptest::Load(*t, format, valid);
  EXPECT_EQ(t->RecordCount(), 2);
}

TEST_F(SnapshotCorruptionTest, EveryByteFlipped) {
  for (size_t i = 0; i < valid.size(); ++i) {
    for (uint8_t mask : {0xFF, 0x01, 0x80}) {
      // Each mask tries one kind of target table, to keep the run short.
      Bytes bad = valid;
      bad[i] ^= mask;
      SCOPED_TRACE(testing::Message() << "offset " << i << " mask " << int(mask));
      LoadEither(bad, mask == 0x01 ? 1 : 0);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(SnapshotCorruptionTest, EveryPrefix) {
  for (size_t n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "length " << n);
    LoadEither(Bytes(valid.begin(), valid.begin() + n));
    if (HasFatalFailure()) return;
  }
}

// --- kept finds -------------------------------------------------------------------------

// An empty VarBytes value read from a stream reached memcpy with a null source.
TEST_F(SnapshotCorruptionTest, EmptyVarBytesValue) {
  auto t = memtest::MakeTable({{u"V", db::ftVarBytes, 4}, {u"B", db::ftBytes, 2}});
  vyn::TvynBinaryStreamFormat format;
  snaptest::Load(*t, format,
                 snaptest::FromHex("54 50 46 30 03 FB 00 01 00 01 00 01 02 02 02 0D 02 0C 00"
                                   "01 01 02 00 08 12 00 00 00 00 08 12 00 00 00 00 00 00"));
  t->First();
  EXPECT_TRUE(t->FieldByName(u"V")->AsBytes().empty());
}

}  // namespace
