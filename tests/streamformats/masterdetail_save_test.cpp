// Saving a detail table: with sfSaveIgnoreMasterDetail the save sees every
// record and the master link is marked unused meanwhile; afterwards the detail
// range is back either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "SnapshotFixture.h"
#include "dataset/DataLink.h"

namespace {

using memtest::AppendRows;
using memtest::ColumnInts;

// The IDs shown, ascending (records with equal keys keep no particular order).
std::vector<int> Sorted(vyn::TvynCustomMemTable& t) {
  std::vector<int> ids = ColumnInts(t, u"DID");
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(MasterDetailSave, IgnoreMasterDetailLiftsTheRangeForTheSaveOnly) {
  for (bool ignore : {true, false}) {
    auto m = memtest::MakeTable({{u"MID", db::ftInteger}});
    auto d = memtest::MakeTable({{u"DID", db::ftInteger}, {u"MID", db::ftInteger}});
    AppendRows(*m, {{1}, {2}});
    m->First();
    AppendRows(*d, {{1, 1}, {2, 1}, {3, 2}});
    db::TDataSource source;
    source.SetDataSet(m.get());
    d->SetDetailFields(u"MID");
    d->SetMasterFields(u"MID");
    d->SetMasterSource(&source);
    ASSERT_EQ(Sorted(*d), (std::vector<int>{1, 2}));

    vyn::TvynBinaryStreamFormat format;
    format.SetsfIgnoreMasterDetail(ignore ? vyn::TvynStreamFlagsIgnoreMasterDetail{
                                                vyn::sfSaveIgnoreMasterDetail}
                                          : vyn::TvynStreamFlagsIgnoreMasterDetail{});
    bool usedDuringSave = true;
    format.OnBeforeSave = [&](vyn::TvynCustomStreamFormat*) {
      usedDuringSave = d->MasterLinkUsed();
    };
    const snaptest::Bytes bytes = snaptest::Save(*d, format);
    EXPECT_EQ(usedDuringSave, !ignore);

    auto copy = std::make_unique<vyn::TvynMemTable>(nullptr);
    vyn::TvynBinaryStreamFormat reader;
    snaptest::Load(*copy, reader, bytes);
    const std::vector<int> saved =
        ignore ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2};
    EXPECT_EQ(Sorted(*copy), saved) << ignore;

    EXPECT_TRUE(d->MasterLinkUsed());
    EXPECT_TRUE(d->DetailIndexCurrent());
    EXPECT_EQ(Sorted(*d), (std::vector<int>{1, 2}));
    m->Next();
    EXPECT_EQ(Sorted(*d), std::vector<int>{3});
  }
}

}  // namespace
