// TDataSetListModel: rows come from the index, texts and pictures are read
// only for the rows a view draws, and a reset forgets what was read.
#include <gtest/gtest.h>

#include <QIcon>
#include <QListView>
#include <QTest>
#include <set>
#include <string>

#include "app/DataSetListModel.h"
#include "app/PhraseDatabaseWriter.h"
#include "rtl/Utf.h"

namespace {

// Record k: header "h<k/10>", item "i<k>", a picture on even records.
class TCountingReader : public app::TListRowReader {
 public:
  // Setting Readable to false makes the model see a dataset it cannot read now. The set and the
  // counters let tests prove exactly which rows the model fetched.
  bool Readable = true;
  std::set<int> ItemsRead;
  int PicturesRead = 0;
  int Reads = 0;

  bool CanRead() override { return Readable; }
  rtl::String HeaderText(int record) override {
    ++Reads;
    return rtl::FromUtf8("h" + std::to_string(record / 10));
  }
  rtl::String ItemText(int record) override {
    ++Reads;
    ItemsRead.insert(record);
    return rtl::FromUtf8("i" + std::to_string(record));
  }
  std::string PictureBytes(int record) override {
    ++PicturesRead;
    // The picture is built once and shared. Odd records return empty bytes, which the model treats
    // as having no picture.
    static const std::string picture = app::SamplePicture(0x30c030, 16);
    return record % 2 == 0 ? picture : std::string();
  }
};

// A header row before every tenth record.
app::TDataSetListModel::TRowIndex Index(int records) {
  // For 12 records the rows are: header, items 0 to 9, header, items 10 and 11, which makes 14
  // rows. A header row carries the record it comes before.
  app::TDataSetListModel::TRowIndex rows;
  for (int k = 0; k < records; ++k) {
    if (k % 10 == 0) rows.push_back(app::TDataSetListModel::HeaderRow(k));
    rows.push_back(app::TDataSetListModel::ItemRow(k));
  }
  return rows;
}

// Checks rows traced through Index(12): row 10 is item 9, row 11 is header h1 and row 13 is item
// 11. RowOfRecord(10) is 12, and record 12 does not exist, so it gives -1. Header rows have no
// record and are not selectable.
TEST(ListModel, RowsFollowTheIndex) {
  TCountingReader reader;
  app::TDataSetListModel model(&reader);
  model.Reset(Index(12));
  ASSERT_EQ(model.rowCount(), 14);
  EXPECT_EQ(model.ItemRowCount(), 12);
  struct Case {
    int row;
    const char* text;
    int kind;
    int record;  // -1: none
  } cases[] = {{0, "h0", app::rkHeader, -1}, {1, "i0", app::rkItem, 0},
               {10, "i9", app::rkItem, 9}, {11, "h1", app::rkHeader, -1},
               {13, "i11", app::rkItem, 11}};
  for (const Case& c : cases) {
    QModelIndex index = model.index(c.row);
    EXPECT_EQ(index.data().toString().toStdString(), c.text) << c.row;
    EXPECT_EQ(index.data(app::RowKindRole).toInt(), c.kind) << c.row;
    EXPECT_EQ(index.data(app::RecordRole).isValid() ? index.data(app::RecordRole).toInt() : -1,
              c.record)
        << c.row;
    EXPECT_EQ(model.flags(index).testFlag(Qt::ItemIsSelectable), c.kind == app::rkItem) << c.row;
  }
  EXPECT_EQ(model.RowOfRecord(0), 1);
  EXPECT_EQ(model.RowOfRecord(10), 12);
  EXPECT_EQ(model.RowOfRecord(12), -1);
  EXPECT_TRUE(model.index(1).data(app::HasPictureRole).toBool());
  EXPECT_FALSE(model.index(2).data(app::HasPictureRole).toBool());
  EXPECT_FALSE(qvariant_cast<QIcon>(model.index(2).data(Qt::DecorationRole)).isNull())
      << "a record without picture keeps the icon's place";
  // Resetting with an empty index leaves no rows and no record mapping.
  model.Reset({});
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.RowOfRecord(0), -1);
}

// With 100000 records and uniform item sizes, the view draws a screenful, and only those rows are
// read. Record 50000 is never touched until the view scrolls to it, and then only about a
// screenful more is read.
TEST(ListModel, AViewReadsOnlyTheRowsItDraws) {
  TCountingReader reader;
  app::TDataSetListModel model(&reader);
  model.Reset(Index(100000));
  QListView view;
  view.setUniformItemSizes(true);
  view.setIconSize(QSize(32, 32));
  view.resize(177, 321);
  view.setModel(&model);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.repaint();
  EXPECT_GT(reader.ItemsRead.size(), 0u);
  EXPECT_LT(reader.Reads, 200) << "a screenful of rows, not the table";
  EXPECT_LT(reader.PicturesRead, 100);
  EXPECT_EQ(reader.ItemsRead.count(50000), 0u);

  // Scrolled to the middle: those rows are read now, and only a screenful more.
  const int before = reader.Reads;
  view.scrollTo(model.index(model.RowOfRecord(50000)));
  view.repaint();
  EXPECT_EQ(reader.ItemsRead.count(50000), 1u);
  EXPECT_LT(reader.Reads - before, 200);
}

// A row read once stays cached, so it still shows while the reader cannot read, while a row never
// read is empty until reading works again. A reset clears the cache: the next read of row 1 raises
// Reads by one.
TEST(ListModel, CachedRowsStayWhileTheReaderCannotReadAndAResetForgetsThem) {
  TCountingReader reader;
  app::TDataSetListModel model(&reader);
  model.Reset(Index(30));
  EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("i0"));
  reader.Readable = false;  // the dataset edits a record
  EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("i0")) << "cached";
  EXPECT_EQ(model.index(5).data().toString(), QString()) << "never read: empty until readable";
  reader.Readable = true;
  const int reads = reader.Reads;
  EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("i0"));
  EXPECT_EQ(reader.Reads, reads) << "served from the cache";
  model.Reset(Index(30));
  EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("i0"));
  EXPECT_EQ(reader.Reads, reads + 1) << "read again after a reset";
}

}  // namespace
