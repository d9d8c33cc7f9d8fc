// TFDValue and TFDEditRow: values written to the fields of a record being
// edited or inserted in a table object, waiting for Post.
//
// A TFDValue holds one value in the form its column keeps (TFDRowSet): an
// integer, a float, UTF-16 text or bytes, or null. A TFDEditRow holds one
// optional value per column; an empty slot was not written. The dataset owns
// the row of its current edit and replaces it for each new edit; a blob stream
// opened for writing holds the row it was opened on, so that a stream which
// outlives the edit writes into a row nobody reads any more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "phrasedb/FDRowSet.h"

namespace phrasedb {

struct TFDValue {
  TFDCellKind Kind = TFDCellKind::Null;
  int64_t Int = 0;
  double Float = 0;
  std::u16string Text;
  std::string Bytes;
};

struct TFDEditRow {
  std::vector<std::optional<TFDValue>> Values;  // per column
};

}  // namespace phrasedb
