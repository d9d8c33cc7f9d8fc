// Writing phrase databases with the SQLite C library and bound parameters.
#include "app/PhraseDatabaseWriter.h"

#include <sqlite3.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

#include "app/Unit1.h"
#include "rtl/Exception.h"
#include "rtl/Files.h"
#include "rtl/Utf.h"

namespace app {
namespace {

// Owns an open database handle.
class TDatabase {
 public:
  // Opens read-write and creates the file if it is absent. On failure the message joins the path
  // with SQLite's error text, or with "out of memory" when no handle came back.
  explicit TDatabase(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &FHandle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite hands out a handle even when opening fails; the destructor will
      // not run for a constructor that throws, so close it here.
      std::string text = "cannot open " + path + ": " +
                         (FHandle ? sqlite3_errmsg(FHandle) : "out of memory");
      // sqlite3_close_v2 on a null handle does nothing, so this also covers the out-of-memory
      // case.
      sqlite3_close_v2(FHandle);
      throw rtl::EInOutError(rtl::FromUtf8(text));
    }
  }
  ~TDatabase() { sqlite3_close_v2(FHandle); }
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  sqlite3* Handle() const { return FHandle; }

  // A failure puts the whole SQL text into the message.
  void Exec(const std::string& sql) {
    if (sqlite3_exec(FHandle, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail("cannot run " + sql);
  }

  // sqlite3_errmsg reports the connection's latest error. Call this right after the failing call,
  // before another call replaces that text.
  [[noreturn]] void Fail(const std::string& what) const {
    std::string text = what + ": " + (FHandle ? sqlite3_errmsg(FHandle) : "out of memory");
    throw rtl::EInOutError(rtl::FromUtf8(text));
  }

 private:
  sqlite3* FHandle = nullptr;
};

// Owns a prepared statement.
class TStatement {
 public:
  // Length -1 makes SQLite read sql up to its terminating zero. The statement keeps a reference to
  // db, so it must be destroyed before db. In WritePhraseDatabase it is declared after db, so it
  // is destroyed first.
  TStatement(TDatabase& db, const char* sql) : FDb(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &FStmt, nullptr) != SQLITE_OK)
      db.Fail("cannot prepare");
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  // An absent value binds NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed
  // because utf8 is destroyed on return.
  void BindText(int index, const std::optional<rtl::String>& value) {
    if (!value) return BindNull(index);
    std::string utf8 = rtl::ToUtf8(*value);
    Check(sqlite3_bind_text(FStmt, index, utf8.data(), static_cast<int>(utf8.size()),
                            SQLITE_TRANSIENT));
  }
  void BindDouble(int index, const std::optional<double>& value) {
    if (!value) return BindNull(index);
    Check(sqlite3_bind_double(FStmt, index, *value));
  }
  void BindBlob(int index, const std::optional<std::string>& value) {
    if (!value) return BindNull(index);
    Check(sqlite3_bind_blob(FStmt, index, value->data(), static_cast<int>(value->size()),
                            SQLITE_TRANSIENT));
  }
  // An INSERT must step to SQLITE_DONE, and anything else throws before the reset. Resetting and
  // clearing the bindings lets the same statement take the next row with no value left over.
  void Run() {
    if (sqlite3_step(FStmt) != SQLITE_DONE) FDb.Fail("cannot insert");
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }

 private:
  void BindNull(int index) { Check(sqlite3_bind_null(FStmt, index)); }
  void Check(int rc) {
    if (rc != SQLITE_OK) FDb.Fail("cannot bind");
  }

  TDatabase& FDb;
  sqlite3_stmt* FStmt = nullptr;
};

}  // namespace

// Deleting first makes every run start from a new file. The table is created outside the
// transaction. If an insert throws, COMMIT never runs and closing the handle discards the
// uncommitted rows, so the file keeps the empty table.
void WritePhraseDatabase(const rtl::String& path, const std::vector<TPhraseRow>& rows) {
  rtl::DeleteFile(path);
  TDatabase db(rtl::ToUtf8(path));
  db.Exec(rtl::ToUtf8(rtl::String(SCreatePhraseTable)));
  // All rows go into one transaction, so they are written in a single commit rather than one per
  // row.
  db.Exec("BEGIN");
  // Parameters 1 to 5 are bound by position in this column order.
  TStatement insert(db,
                    "INSERT INTO PHRASE (DTYPE, DNO, PHRASE, NUM, PICT1) VALUES (?, ?, ?, ?, ?)");
  for (const TPhraseRow& row : rows) {
    insert.BindText(1, row.DTYPE);
    insert.BindText(2, row.DNO);
    insert.BindText(3, row.PHRASE);
    insert.BindDouble(4, row.NUM);
    insert.BindBlob(5, row.PICT1);
    insert.Run();
  }
  db.Exec("COMMIT");
}

// The pen is black on a fill lighter than 128, otherwise white. For 0xd03030 the lightness is (208
// + 48) / 2 = 128, which is not above 128, so the pen is white.
std::string SamplePicture(unsigned rgb, int size, const char* format) {
  QImage image(size, size, QImage::Format_RGB32);
  QColor fill = QColor::fromRgb(rgb);
  image.fill(fill);
  {
    QPainter painter(&image);
    painter.setPen(QPen(fill.lightness() > 128 ? Qt::black : Qt::white, 2));
    painter.drawLine(0, 0, size - 1, size - 1);
    painter.drawRect(0, 0, size - 1, size - 1);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  // The size is passed explicitly, so zero bytes inside the encoded data are kept.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::vector<TPhraseRow> SamplePhraseRows() {
  using rtl::U;
  // Each picture is encoded once and shared by pointer among the samples.
  const std::string red = SamplePicture(0xd03030, 32);
  const std::string green = SamplePicture(0x30a050, 32);
  const std::string blue = SamplePicture(0x3050c0, 32, "BMP");
  const std::string yellow = SamplePicture(0xe0c020, 32, "JPG");
  const std::string notAPicture = "this is not a picture";

  // Each entry: type, number, phrase, picture (null when absent).
  struct TSample {
    // An absent type leaves DTYPE as NULL, which differs from the empty text. A null picture
    // leaves PICT1 absent.
    std::optional<const char*> type;
    const char* dno;
    const char* phrase;
    const std::string* picture;
  };
  // The samples include lowercase "j", types with a leading or trailing space, empty phrases, and
  // the 14-character DNO "J0190123456789".
  const TSample samples[] = {
      {"J", "J001", "一帆風順", &red},
      {"J", "J002", "一帆風順", &green},
      {"J", "J003", "一帆風順", nullptr},
      {"K", "K001", "一帆風順", &blue},
      {"J", "J004", "萬事如意", &yellow},
      {"K", "K002", "萬事如意", &red},
      {"j", "j001", "萬事如意", &green},
      {" J", "SJ001", "萬事如意", &blue},
      {"J", "J005", "Good luck", &red},
      {"J", "J006", "Good luck", nullptr},
      {"K", "K003", "good luck", &green},
      {std::nullopt, "N001", "good luck", &yellow},
      {"J", "J007", "心想事成，萬事如意，步步高升，年年有餘", &blue},
      {"K", "K004", "心想事成，萬事如意，步步高升，年年有餘", &red},
      {"J", "J008", "A journey of a thousand miles begins with a single step", &green},
      {"J", "J009", "A journey of a thousand miles begins with a single step", &notAPicture},
      {"K", "K005", "Where there is a will, there is a way", &yellow},
      {"j", "j002", "Where there is a will, there is a way", nullptr},
      {"J", "J010", "一帆風順", &red},
      {"J", "J011", "學而時習之", &green},
      {"K", "K006", "學而時習之", &blue},
      {"J", "J012", "溫故而知新", &yellow},
      {" J", "SJ002", "溫故而知新", &red},
      {"J ", "JS001", "溫故而知新", &green},
      {"J", "J013", "", &blue},
      {"K", "K007", "", nullptr},
      {"J", "J014", "Practice makes perfect", &red},
      {"J", "J015", "Practice makes perfect", &green},
      {"J", "J016", "Practice makes perfect", &blue},
      {"K", "K008", "Time is money", &yellow},
      {"J", "J017", "Time is money", &red},
      {std::nullopt, "N002", "塞翁失馬，焉知非福", nullptr},
      {"J", "J018", "塞翁失馬，焉知非福", &green},
      {"J", "J0190123456789", "一石二鳥", &blue},
      {"K", "K009", "一石二鳥", &yellow},
      {"J", "J020", "Easy come, easy go", &red},
  };

  std::vector<TPhraseRow> rows;
  double num = 1;
  for (const TSample& s : samples) {
    TPhraseRow row;
    if (s.type) row.DTYPE = U(*s.type);
    row.DNO = U(s.dno);
    row.PHRASE = U(s.phrase);
    // NUM is 1.5 times the row's position, so the first three rows get 1.5, 3.0 and 4.5.
    row.NUM = num * 1.5;
    if (s.picture) row.PICT1 = *s.picture;
    rows.push_back(std::move(row));
    num += 1;
  }
  return rows;
}

}  // namespace app
