// TFDRowSet: values come back exactly as SQLite gives them, whatever their
// kind and size: text (stored as UTF-8, read as UTF-16), numbers of every
// width, blobs with every byte value, NULL beside empty values, rows larger
// than a chunk between small ones, and copies of the set.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "phrasedb/FDRowSet.h"
#include "rtl/Utf.h"

namespace phrasetest {
namespace {

using phrasedb::TFDCell;
using phrasedb::TFDCellKind;
using phrasedb::TFDRowSet;
using namespace std::string_literals;

class RowSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, "CREATE TABLE R (S TEXT, I INTEGER, F FLOAT, B BLOB, U)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(Db); }

  // Inserts one row with bound values; a null optional is NULL.
  struct Row {
    const std::string* S = nullptr;
    const int64_t* I = nullptr;
    const double* F = nullptr;
    const std::string* B = nullptr;
  };
  void Insert(const Row& r) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Db, "INSERT INTO R (S, I, F, B) VALUES (?, ?, ?, ?)", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    if (r.S) sqlite3_bind_text(stmt, 1, r.S->data(), static_cast<int>(r.S->size()), SQLITE_TRANSIENT);
    if (r.I) sqlite3_bind_int64(stmt, 2, *r.I);
    if (r.F) sqlite3_bind_double(stmt, 3, *r.F);
    if (r.B) sqlite3_bind_blob(stmt, 4, r.B->data(), static_cast<int>(r.B->size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
  }
  std::shared_ptr<TFDRowSet> Fetch(const char16_t* sql = u"SELECT * FROM R ORDER BY rowid") {
    return TFDRowSet::Run(Db, sql, true, true, 0, nullptr);
  }

  sqlite3* Db = nullptr;
};

// Every byte value once, so that nothing in a blob is taken for a terminator.
std::string EveryByte() {
  std::string s(256, '\0');
  for (int i = 0; i < 256; ++i) s[static_cast<size_t>(i)] = static_cast<char>(i);
  return s;
}

TEST_F(RowSetTest, EveryValueReadsBackAsSQLiteHoldsIt) {
  const std::vector<std::string> texts = {
      "",  // empty, not NULL
      "J",
      "中文短語，長一點的句子：測試 UTF-8 轉成 UTF-16",
      "emoji \xF0\x9F\x98\x80 beside \xE2\x82\xAC and a nul \0 inside"s,
  };
  const std::vector<int64_t> ints = {0,       -1,      127,        128,        -128,      -129,
                                     32767,   -32768,  1 << 23,    -(1 << 23), 1LL << 40, -(1LL << 40),
                                     std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min()};
  const std::vector<double> floats = {0.0, -2.5, 1e300, 3.141592653589793};
  const std::vector<std::string> blobs = {EveryByte(), "\0"s, "x"};
  const size_t rows = ints.size();
  for (size_t i = 0; i < rows; ++i) {
    Row r;
    r.S = &texts[i % texts.size()];
    r.I = &ints[i];
    r.F = &floats[i % floats.size()];
    r.B = &blobs[i % blobs.size()];
    Insert(r);
  }
  Insert(Row{});  // every column NULL
  auto set = Fetch();
  ASSERT_EQ(set->RowCount(), static_cast<int>(rows) + 1);
  ASSERT_EQ(set->ColumnCount(), 5);
  EXPECT_EQ(set->Columns()[0].DataType, db::ftWideMemo);
  EXPECT_EQ(set->Columns()[1].DataType, db::ftLargeint);
  EXPECT_EQ(set->Columns()[2].DataType, db::ftFloat);
  EXPECT_EQ(set->Columns()[3].DataType, db::ftBlob);
  for (size_t i = 0; i < rows; ++i) {
    const int row = static_cast<int>(i);
    TFDCell s = set->Cell(row, 0);
    ASSERT_EQ(s.Kind, TFDCellKind::Text) << i;
    EXPECT_EQ(TFDRowSet::Text(s), rtl::FromUtf8(texts[i % texts.size()])) << i;
    TFDCell n = set->Cell(row, 1);
    ASSERT_EQ(n.Kind, TFDCellKind::Integer) << i;
    EXPECT_EQ(n.Int, ints[i]) << i;
    TFDCell f = set->Cell(row, 2);
    ASSERT_EQ(f.Kind, TFDCellKind::Float) << i;
    EXPECT_EQ(f.Float, floats[i % floats.size()]) << i;
    TFDCell b = set->Cell(row, 3);
    ASSERT_EQ(b.Kind, TFDCellKind::Blob) << i;
    EXPECT_EQ(set->Bytes(b), blobs[i % blobs.size()]) << i;
    EXPECT_EQ(set->Cell(row, 4).Kind, TFDCellKind::Null) << i;
  }
  for (int c = 0; c < 5; ++c) EXPECT_EQ(set->Cell(static_cast<int>(rows), c).Kind, TFDCellKind::Null) << c;
}

TEST_F(RowSetTest, TextOfSQLiteMatchesItsOwnUtf16Conversion) {
  // Whatever SQLite gives as UTF-16 for valid text is what Text() answers.
  const std::string chinese = "詞組：繁體與简体，標點「」、全形ＡＢＣ，以及 𠀀 (U+20000)";
  Insert(Row{&chinese});
  auto set = Fetch();
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(Db, "SELECT S FROM R", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(stmt, 0));
  std::u16string expected(p, static_cast<size_t>(sqlite3_column_bytes16(stmt, 0)) / 2);
  sqlite3_finalize(stmt);
  EXPECT_EQ(TFDRowSet::Text(set->Cell(0, 0)), expected);
}

TEST_F(RowSetTest, LargeRowsBetweenSmallOnesKeepEveryValue) {
  // Rows larger than a chunk get chunks of their own; small rows around them
  // keep filling the shared chunk.
  std::vector<std::string> blobs;
  for (int i = 0; i < 40; ++i) {
    const size_t size = i % 10 == 3 ? (1u << 20) + static_cast<size_t>(i) : static_cast<size_t>(i * 37);
    std::string b(size, '\0');
    for (size_t k = 0; k < size; ++k) b[k] = static_cast<char>((k * 131 + static_cast<size_t>(i)) & 0xFF);
    blobs.push_back(std::move(b));
  }
  std::vector<int64_t> ids(blobs.size());
  for (size_t i = 0; i < blobs.size(); ++i) {
    ids[i] = static_cast<int64_t>(i);
    Insert(Row{nullptr, &ids[i], nullptr, &blobs[i]});
  }
  auto set = Fetch();
  ASSERT_EQ(set->RowCount(), 40);
  auto copy = std::make_shared<TFDRowSet>(*set);
  set.reset();  // the copy owns its own bytes
  for (int row = 0; row < 40; ++row) {
    EXPECT_EQ(copy->Cell(row, 1).Int, row);
    TFDCell b = copy->Cell(row, 3);
    // An empty blob is a value, not NULL.
    ASSERT_EQ(b.Kind, TFDCellKind::Blob) << row;
    EXPECT_EQ(copy->Bytes(b), blobs[static_cast<size_t>(row)]) << row;
  }
}

TEST_F(RowSetTest, UntypedColumnTakesTheKindOfItsFirstValue) {
  // U has no declared type: NULLs first, then the first value decides.
  ASSERT_EQ(sqlite3_exec(Db,
                         "INSERT INTO R (U) VALUES (NULL), (NULL), (7), ('8'), (9.5);"
                         "CREATE TABLE T (V); INSERT INTO T VALUES (NULL), ('中'), (3);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto set = Fetch(u"SELECT U FROM R ORDER BY rowid");
  EXPECT_EQ(set->Columns()[0].DataType, db::ftLargeint);
  EXPECT_EQ(set->Cell(0, 0).Kind, TFDCellKind::Null);
  EXPECT_EQ(set->Cell(2, 0).Int, 7);
  EXPECT_EQ(set->Cell(3, 0).Int, 8);
  EXPECT_EQ(set->Cell(4, 0).Int, 9);
  auto texts = Fetch(u"SELECT V FROM T ORDER BY rowid");
  EXPECT_EQ(texts->Columns()[0].DataType, db::ftWideMemo);
  EXPECT_EQ(texts->Cell(0, 0).Kind, TFDCellKind::Null);
  EXPECT_EQ(TFDRowSet::Text(texts->Cell(1, 0)), rtl::FromUtf8("中"));
  EXPECT_EQ(TFDRowSet::Text(texts->Cell(2, 0)), u"3");
}

}  // namespace
}  // namespace phrasetest
