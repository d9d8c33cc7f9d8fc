// Record writers of `vyn dump`: the same records as CSV or as JSON.
//
// CSV (RFC 4180): a header line of field names, then one line per record, lines
// ended by CRLF; a value holding a comma, a double quote, CR or LF is enclosed
// in double quotes with inner quotes doubled; a null value is empty. Blobs are
// their byte count, or base64 text with blobs-as-base64.
// JSON: one array of objects, one object per record, members in field order;
// null, true/false and numbers as JSON values, texts as strings escaped per
// RFC 8259 (quote, backslash and control characters; UTF-8 passes through);
// blobs as their byte count or a base64 string.
//
// Writers buffer their output and hand it to the stream in blocks; Finish
// writes the end of the document and flushes. The stream is the caller's.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/vyn/Cells.h"

namespace vyncli {

class TRecordWriter {
 public:
  virtual ~TRecordWriter() = default;
  virtual void Begin(const std::vector<std::string>& names) = 0;
  virtual void Row(const std::vector<TCell>& cells) = 0;
  virtual void Finish() = 0;
};

enum class TDumpFormat { Csv, Json };

std::unique_ptr<TRecordWriter> MakeWriter(TDumpFormat format, std::FILE* out, bool blobsAsBase64);

// The pieces, for the writers and their tests.
std::string CsvQuote(const std::string& value);
std::string JsonString(const std::string& utf8);

}  // namespace vyncli
