// Writing phrase databases: values and NULLs stored as given, replacing an
// earlier file, and a clean error for a folder that does not exist.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QPixmap>
#include <string>
#include <vector>

#include "app/PhraseDatabaseWriter.h"
#include "rtl/Exception.h"
#include "rtl/Files.h"
#include "rtl/Utf.h"

namespace {

// Each row of PHRASE as "type:value" per column, in rowid order.
std::vector<std::string> Dump(const rtl::String& path) {
  // Each row becomes one string, so a whole table compares in one EXPECT_EQ.
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Opened read-only without the create flag, so a missing file fails here instead of creating an
  // empty database.
  EXPECT_EQ(sqlite3_open_v2(rtl::ToUtf8(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Each column becomes "type:value", with ifnull making a NULL "null:" rather than nulling the
  // whole concatenation; PICT1 gives only its length, so a blob is checked by size: "\0\1\2" reads
  // as "blob:3".
  EXPECT_EQ(sqlite3_prepare_v2(db,
                               "select typeof(DTYPE)||':'||ifnull(DTYPE,''), typeof(DNO)||':'||DNO,"
                               " typeof(PHRASE)||':'||ifnull(PHRASE,''), typeof(NUM)||':'||ifnull(NUM,''),"
                               " typeof(PICT1)||':'||ifnull(length(PICT1),'')"
                               " from PHRASE order by rowid",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    // The five columns are joined with " | ", in select order.
    for (int c = 0; c < 5; ++c) {
      if (c > 0) row += " | ";
      row += reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    }
    rows.push_back(row);
  }
  // The statement is finalized before sqlite3_close, which refuses to close while statements
  // remain.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

TEST(PhraseDatabaseWriter, StoresValuesAndNullsAsGiven) {
  rtl::TTempDirectory dir;
  const rtl::String path = dir.File(u"p.sdb");
  std::vector<app::TPhraseRow> rows(3);
  // The length constructor keeps the embedded NUL, so the blob has three bytes.
  rows[0] = {rtl::U("J"), rtl::U("d1"), rtl::U("一帆風順"), 1.5, std::string("\0\1\2", 3)};
  // Only DNO is set, so each nullable column must come back as SQL NULL, not an empty text.
  rows[1] = {std::nullopt, rtl::U("d2"), std::nullopt, std::nullopt, std::nullopt};
  // A text that looks like SQL is stored as it is (bound, never spliced in).
  rows[2] = {rtl::U("K'); drop table PHRASE; --"), rtl::U("d3"), rtl::U(""), 0.0, std::string()};
  app::WritePhraseDatabase(path, rows);
  EXPECT_EQ(Dump(path), (std::vector<std::string>{
                            "text:J | text:d1 | text:一帆風順 | real:1.5 | blob:3",
                            "null: | text:d2 | null: | null: | null:",
                            "text:K'); drop table PHRASE; -- | text:d3 | text: | real:0.0 | blob:0"}));

  // Writing again replaces the file.
  app::WritePhraseDatabase(path, {rows[1]});
  // One row after the rewrite shows the earlier three rows were not kept.
  EXPECT_EQ(Dump(path).size(), 1u);
}

TEST(PhraseDatabaseWriter, AMissingFolderIsACleanError) {
  rtl::TTempDirectory dir;
  // The "missing" folder is never made inside the temporary directory, so the writer must throw
  // EInOutError.
  EXPECT_THROW(app::WritePhraseDatabase(dir.File(u"missing/p.sdb"), {}), rtl::EInOutError);
}

TEST(PhraseDatabaseWriter, SamplePicturesLoadInTheirFormats) {
  for (const char* format : {"PNG", "BMP", "JPG"}) {
    std::string bytes = app::SamplePicture(0x123456, 24, format);
    QPixmap picture;
    ASSERT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                     static_cast<uint>(bytes.size())))
        << format;
    // The decoded picture must match the 24 passed as its size.
    EXPECT_EQ(picture.size(), QSize(24, 24)) << format;
  }
}

TEST(PhraseDatabaseWriter, SampleRowsCoverTheTypesTheFiltersTellApart) {
  std::vector<app::TPhraseRow> rows = app::SamplePhraseRows();
  int j = 0, nullType = 0, nullPicture = 0, longPhrase = 0, runs = 0;
  std::vector<std::string> types;
  for (size_t i = 0; i < rows.size(); ++i) {
    const app::TPhraseRow& r = rows[i];
    if (!r.DTYPE) ++nullType;
    else types.push_back(rtl::ToUtf8(*r.DTYPE));
    // A null DTYPE compares unequal to "J", so it is never counted as J.
    if (r.DTYPE == rtl::String(u"J")) ++j;
    if (!r.PICT1) ++nullPicture;
    if (rtl::ToUtf8(*r.PHRASE).size() > 30) ++longPhrase;
    // Counts adjacent equal phrases, the runs a text-change check must see.
    if (i > 0 && r.PHRASE == rows[i - 1].PHRASE) ++runs;
  }
  // Lower case and a leading space must be present, so a filter to "J" has to tell them apart.
  for (const char* type : {"J", "K", "j", " J"})
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << "'" << type << "'";
  EXPECT_GE(rows.size(), 30u);
  EXPECT_GT(j, 0);
  // At least one row must not be J, so filtering drops something.
  EXPECT_LT(j, static_cast<int>(rows.size()));
  EXPECT_GT(nullType, 0);
  EXPECT_GT(nullPicture, 0);
  EXPECT_GT(longPhrase, 0);
  EXPECT_GT(runs, 0);
}

}  // namespace
