// TFDRowSet: running a SELECT and holding its rows.
#include "phrasedb/FDRowSet.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "phrasedb/FDError.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace phrasedb {

namespace {

struct TStatementGuard {
  sqlite3_stmt* Stmt = nullptr;
  ~TStatementGuard() { sqlite3_finalize(Stmt); }
};

db::TFieldType TextType(bool unicode) { return unicode ? db::ftWideMemo : db::ftMemo; }

// The field type a value of SQLite storage class `type` gives a column whose
// declared type says nothing.
db::TFieldType TypeOfValue(int type, bool unicode) {
  switch (type) {
    case SQLITE_INTEGER: return db::ftLargeint;
    case SQLITE_FLOAT: return db::ftFloat;
    case SQLITE_BLOB: return db::ftBlob;
    default: return TextType(unicode);
  }
}

// Integers are kept in the fewest bytes (1 to 8, little-endian, two's
// complement) that hold them. Answers the number of bytes written.
size_t PutInt(uint8_t* out, int64_t v) {
  size_t width = 1;
  while (width < 8) {
    const int64_t limit = int64_t{1} << (8 * width - 1);
    if (v >= -limit && v < limit) break;
    ++width;
  }
  const uint64_t u = static_cast<uint64_t>(v);
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
  return width;
}

int64_t GetInt(const uint8_t* p, size_t width) {
  if (width == 0) return 0;
  uint64_t u = 0;
  for (size_t i = 0; i < width; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  if (width < 8 && (p[width - 1] & 0x80) != 0) u |= ~uint64_t{0} << (8 * width);
  return static_cast<int64_t>(u);
}

}  // namespace

db::TFieldType TFDRowSet::TypeOfDeclared(rtl::StringView declType, bool unicode) {
  // SQLite's affinity rules, in their order, with REAL affinity split off.
  rtl::String t = rtl::UpperCase(declType);
  if (t.empty()) return db::ftUnknown;
  if (rtl::ContainsStr(t, u"INT")) return db::ftLargeint;
  if (rtl::ContainsStr(t, u"CHAR") || rtl::ContainsStr(t, u"CLOB") || rtl::ContainsStr(t, u"TEXT"))
    return TextType(unicode);
  if (rtl::ContainsStr(t, u"BLOB")) return db::ftBlob;
  if (rtl::ContainsStr(t, u"REAL") || rtl::ContainsStr(t, u"FLOA") || rtl::ContainsStr(t, u"DOUB"))
    return db::ftFloat;
  // Dates and times are kept as SQLite keeps them most often: text.
  if (rtl::ContainsStr(t, u"DATE") || rtl::ContainsStr(t, u"TIME")) return TextType(unicode);
  // Other NUMERIC affinity (NUMERIC, DECIMAL, BOOLEAN ...): held as numbers.
  return db::ftFloat;
}

std::shared_ptr<TFDRowSet> TFDRowSet::Prepare(sqlite3* db, const rtl::String& sql, bool unicode,
                                              const rtl::TComponent* component, bool withRowId,
                                              sqlite3_stmt*& stmt) {
  std::string text = rtl::ToUtf8(sql);
  stmt = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr) !=
      SQLITE_OK)
    RaiseSQLiteError(db, component);
  if (stmt == nullptr) RaiseFDError(u"The SQL text holds no statement", component);
  if (sqlite3_column_count(stmt) == 0)
    RaiseFDError(u"The SQL statement returns no rows", component);
  auto rows = std::make_shared<TFDRowSet>();
  rows->FWithRowId = withRowId;
  rows->Describe(stmt, unicode);
  return rows;
}

std::shared_ptr<TFDRowSet> TFDRowSet::Run(sqlite3* db, const rtl::String& sql, bool unicode,
                                          bool fetch, int maxRows,
                                          const rtl::TComponent* component, bool withRowId) {
  TStatementGuard guard;
  auto rows = Prepare(db, sql, unicode, component, withRowId, guard.Stmt);
  if (fetch) {
    for (;;) {
      if (maxRows > 0 && rows->RowCount() >= maxRows) break;
      int rc = sqlite3_step(guard.Stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) RaiseSQLiteError(db, component);
      rows->FetchRow(guard.Stmt, unicode);
    }
  }
  // A column no value has decided is text.
  for (TFDColumn& column : rows->FColumns)
    if (column.DataType == db::ftUnknown) column.DataType = TextType(unicode);
  return rows;
}

void TFDRowSet::Describe(sqlite3_stmt* stmt, bool unicode) {
  const int first = FirstColumn();
  int n = sqlite3_column_count(stmt) - first;
  FColumns.resize(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    TFDColumn& column = FColumns[static_cast<size_t>(i)];
    const void* name = sqlite3_column_name16(stmt, i + first);
    if (name != nullptr) column.Name = static_cast<const char16_t*>(name);
    const char* decl = sqlite3_column_decltype(stmt, i + first);
    if (decl != nullptr) column.DeclType = rtl::FromUtf8(decl);
    column.DataType = TypeOfDeclared(column.DeclType, unicode);
  }
}

TFDRowSet::TFDRowSet(const TFDRowSet& other)
    : FColumns(other.FColumns),
      FWithRowId(other.FWithRowId),
      FRowIds(other.FRowIds),
      FRowIdsSorted(other.FRowIdsSorted),
      FDeleted(other.FDeleted) {
  FRowData.reserve(other.FRowData.size());
  for (const uint8_t* row : other.FRowData) {
    const size_t size = other.RowSize(row);
    uint8_t* copy = Allocate(size);
    if (size > 0) std::memcpy(copy, row, size);
    FRowData.push_back(copy);
  }
}

uint8_t* TFDRowSet::Allocate(size_t size) {
  // Chunks grow from 4 KiB to 1 MiB; a row larger than a quarter of that gets
  // a chunk of its own, placed before the chunk being filled so that chunk's
  // remaining room is still used. Chunks are not zeroed: pages never written
  // are never made resident.
  constexpr size_t kFirstChunk = 4096, kLargestChunk = 1 << 20;
  if (size > kLargestChunk / 4) {
    FChunks.emplace(FChunks.empty() ? FChunks.end() : FChunks.end() - 1, new uint8_t[size]);
    FChunkSizes.emplace(FChunkSizes.empty() ? FChunkSizes.end() : FChunkSizes.end() - 1, size);
    if (FChunks.size() == 1) FChunkUsed = size;  // the only chunk is full
    return FChunks.size() == 1 ? FChunks.back().get() : FChunks[FChunks.size() - 2].get();
  }
  if (FChunks.empty() || FChunkSizes.back() - FChunkUsed < size) {
    size_t chunk = FChunks.empty() ? kFirstChunk : std::min(FChunkSizes.back() * 2, kLargestChunk);
    chunk = std::max(chunk, size);
    FChunks.emplace_back(new uint8_t[chunk]);
    FChunkSizes.push_back(chunk);
    FChunkUsed = 0;
  }
  uint8_t* p = FChunks.back().get() + FChunkUsed;
  FChunkUsed += size;
  return p;
}

size_t TFDRowSet::RowSize(const uint8_t* p) const {
  const size_t n = FColumns.size();
  if (n == 0) return 0;
  uint32_t end = 0;
  std::memcpy(&end, p + 4 * (n - 1), 4);
  return 4 * n + (end & ~kNullBit);
}

size_t TFDRowSet::ArenaBytes() const {
  size_t total = 0;
  for (size_t size : FChunkSizes) total += size;
  return total;
}

TFDCell TFDRowSet::Cell(int row, int column) const {
  const uint8_t* p = FRowData[static_cast<size_t>(row)];
  const size_t c = static_cast<size_t>(column);
  TFDCell cell;
  uint32_t end = 0, begin = 0;
  std::memcpy(&end, p + 4 * c, 4);
  if ((end & kNullBit) != 0) return cell;
  if (c > 0) {
    std::memcpy(&begin, p + 4 * (c - 1), 4);
    begin &= ~kNullBit;
  }
  const uint8_t* data = p + 4 * FColumns.size() + begin;
  const size_t size = end - begin;
  switch (FColumns[c].DataType) {
    case db::ftLargeint:
      cell.Kind = TFDCellKind::Integer;
      cell.Int = GetInt(data, size);
      break;
    case db::ftFloat:
      cell.Kind = TFDCellKind::Float;
      std::memcpy(&cell.Float, data, sizeof cell.Float);
      break;
    case db::ftBlob:
      cell.Kind = TFDCellKind::Blob;
      cell.Data = std::string_view(reinterpret_cast<const char*>(data), size);
      break;
    default:
      cell.Kind = TFDCellKind::Text;
      cell.Data = std::string_view(reinterpret_cast<const char*>(data), size);
      break;
  }
  return cell;
}

rtl::String TFDRowSet::Text(const TFDCell& cell) { return rtl::FromUtf8(cell.Data); }

size_t TFDRowSet::MeasureRow(sqlite3_stmt* stmt, bool unicode) {
  const size_t n = FColumns.size();
  if (FWithRowId) {
    const int64_t id = sqlite3_column_int64(stmt, 0);
    if (!FRowIds.empty() && id <= FRowIds.back()) FRowIdsSorted = false;
    FRowIds.push_back(id);
  }
  // First where each value's bytes are (SQLite's buffers, or the number in
  // the part itself), then the row in one block.
  FParts.resize(n);
  uint64_t total = 4 * n;
  for (size_t i = 0; i < n; ++i) {
    const int c = static_cast<int>(i) + FirstColumn();
    TFetchPart& part = FParts[i];
    part.Null = true;
    part.Size = 0;
    // The column's value object, read with the value API: the same
    // conversions as the column API, without looking the column up again for
    // each call. (The object is "unprotected": safe here, since one thread
    // uses the connection.)
    sqlite3_value* value = sqlite3_column_value(stmt, c);
    int storage = sqlite3_value_type(value);
    if (storage != SQLITE_NULL) {
      TFDColumn& column = FColumns[i];
      if (column.DataType == db::ftUnknown) column.DataType = TypeOfValue(storage, unicode);
      part.Null = false;
      switch (column.DataType) {
        case db::ftLargeint:
          part.Size = PutInt(part.Inline, sqlite3_value_int64(value));
          part.Data = part.Inline;
          break;
        case db::ftFloat: {
          const double v = sqlite3_value_double(value);
          std::memcpy(part.Inline, &v, sizeof v);
          part.Size = sizeof v;
          part.Data = part.Inline;
          break;
        }
        case db::ftBlob:
          // Read the pointer first, then the size (SQLite's documented order).
          part.Data = sqlite3_value_blob(value);
          part.Size = static_cast<size_t>(sqlite3_value_bytes(value));
          break;
        default:
          part.Data = sqlite3_value_text(value);
          part.Size = static_cast<size_t>(sqlite3_value_bytes(value));
          break;
      }
    }
    total += part.Size;
  }
  if (total - 4 * n >= kNullBit) {
    if (FWithRowId) FRowIds.pop_back();
    RaiseFDError(u"A row is too large to be held in memory", nullptr);
  }
  return static_cast<size_t>(total);
}

void TFDRowSet::WriteRow(uint8_t* p) const {
  const size_t n = FColumns.size();
  uint8_t* data = p + 4 * n;
  uint32_t end = 0;
  for (size_t i = 0; i < n; ++i) {
    const TFetchPart& part = FParts[i];
    if (part.Size > 0) std::memcpy(data + end, part.Data, part.Size);
    end += static_cast<uint32_t>(part.Size);
    const uint32_t stored = part.Null ? (end | kNullBit) : end;
    std::memcpy(p + 4 * i, &stored, 4);
  }
}

void TFDRowSet::FetchRow(sqlite3_stmt* stmt, bool unicode) {
  const size_t size = MeasureRow(stmt, unicode);
  uint8_t* p;
  try {
    p = Allocate(size);
  } catch (...) {
    if (FWithRowId) FRowIds.pop_back();
    throw;
  }
  WriteRow(p);
  FRowData.push_back(p);
  FDeleted.push_back(0);
}

void TFDRowSet::ReadAsSecondRow(sqlite3_stmt* stmt, bool unicode) {
  // Row 1 goes (its id too) before the new one is measured, so that a
  // failure leaves the set with its first row alone.
  if (FRowData.size() > 1) {
    FRowData.resize(1);
    FDeleted.resize(1);
    if (FWithRowId) FRowIds.resize(1);
  }
  const size_t size = MeasureRow(stmt, unicode);
  try {
    if (FReusedRow.size() < size) FReusedRow.resize(size);
  } catch (...) {
    if (FWithRowId) FRowIds.pop_back();
    throw;
  }
  WriteRow(FReusedRow.data());
  FRowData.push_back(FReusedRow.data());
  FDeleted.push_back(0);
}

int TFDRowSet::RowOfId(int64_t rowId) const {
  // A table scan delivers rows in rowid order and new rows mostly get larger
  // ids: then a binary search finds the row; otherwise every id is looked at.
  if (FRowIdsSorted) {
    auto it = std::lower_bound(FRowIds.begin(), FRowIds.end(), rowId);
    return it != FRowIds.end() && *it == rowId ? static_cast<int>(it - FRowIds.begin()) : -1;
  }
  auto it = std::find(FRowIds.begin(), FRowIds.end(), rowId);
  return it != FRowIds.end() ? static_cast<int>(it - FRowIds.begin()) : -1;
}

int TFDRowSet::StoreRow(sqlite3_stmt* stmt, int row, bool unicode) {
  const bool sorted = FRowIdsSorted;
  FetchRow(stmt, unicode);
  const int last = RowCount() - 1;
  if (row < 0 || row >= last) return last;
  // Replace `row` by the row just read; its old block stays unreferenced in the arena.
  FRowData[static_cast<size_t>(row)] = FRowData.back();
  FRowData.pop_back();
  if (FWithRowId) {
    // A row read again keeps its id, so the order of the ids is what it was.
    FRowIds[static_cast<size_t>(row)] = FRowIds.back();
    FRowIds.pop_back();
    FRowIdsSorted = sorted;
  }
  FDeleted.pop_back();
  return row;
}

}  // namespace phrasedb
