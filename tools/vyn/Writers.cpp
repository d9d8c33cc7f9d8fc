// CSV and JSON record writers.
#include "tools/vyn/Writers.h"

#include <cstdio>

namespace vyncli {

namespace {

// Output gathered in a string and written in blocks.
class TBufferedOut {
 public:
  // The stream is borrowed; Flush writes to it, but it is never closed here.
  explicit TBufferedOut(std::FILE* out) : FOut(out) {}
  std::string& Buffer() { return FBuffer; }
  void MaybeFlush() {
    // Flushes once 65536 bytes (1 << 16) have gathered; as this is called after whole rows, a row
    // is never split between writes.
    if (FBuffer.size() >= 1 << 16) Flush();
  }
  // Flushes the stream even when the buffer is empty, so Finish always pushes out what is pending.
  void Flush() {
    if (!FBuffer.empty()) std::fwrite(FBuffer.data(), 1, FBuffer.size(), FOut);
    FBuffer.clear();
    std::fflush(FOut);
  }

 private:
  std::FILE* FOut;
  std::string FBuffer;
};

// Either base64 text or the decimal byte count: a 3-byte blob without base64 gives "3".
std::string BlobText(const TCell& c, bool base64) {
  return base64 ? Base64(c.Value) : std::to_string(c.Value.size());
}

class TCsvWriter : public TRecordWriter {
 public:
  TCsvWriter(std::FILE* out, bool base64) : FOut(out), FBase64(base64) {}
  void Begin(const std::vector<std::string>& names) override {
    std::string& b = FOut.Buffer();
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) b += ',';
      b += CsvQuote(names[i]);
    }
    b += "\r\n";
  }
  void Row(const std::vector<TCell>& cells) override {
    std::string& b = FOut.Buffer();
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) b += ',';
      const TCell& c = cells[i];
      // Blob text needs no quoting, since digits and base64 contain no comma or quote; a null cell
      // leaves nothing between its commas.
      if (c.Kind == TCell::Bytes) b += BlobText(c, FBase64);
      else if (c.Kind != TCell::Null) b += CsvQuote(c.Value);
    }
    b += "\r\n";
    FOut.MaybeFlush();
  }
  void Finish() override { FOut.Flush(); }

 private:
  TBufferedOut FOut;
  bool FBase64;
};

class TJsonWriter : public TRecordWriter {
 public:
  TJsonWriter(std::FILE* out, bool base64) : FOut(out), FBase64(base64) {}
  void Begin(const std::vector<std::string>& names) override {
    // Keys are quoted once with their colon; Row takes cells[i] to match names[i], so a row must
    // not have more cells than there are names.
    for (const std::string& n : names) FKeys.push_back(JsonString(n) + ":");
    FOut.Buffer() += "[";
  }
  void Row(const std::vector<TCell>& cells) override {
    std::string& b = FOut.Buffer();
    // The post-increment puts the separating comma before every row but the first.
    b += FRows++ ? ",\n{" : "\n{";
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) b += ',';
      b += FKeys[i];
      const TCell& c = cells[i];
      switch (c.Kind) {
        case TCell::Null: b += "null"; break;
        case TCell::Number:
        // Numbers and booleans are written as their text as it stands, so Value must already be a
        // valid JSON literal.
        case TCell::Boolean: b += c.Value; break;
        case TCell::Text: b += JsonString(c.Value); break;
        case TCell::Bytes: b += FBase64 ? JsonString(Base64(c.Value)) : BlobText(c, false); break;
      }
    }
    b += '}';
    FOut.MaybeFlush();
  }
  void Finish() override {
    // With no rows the document is "[]"; otherwise the closing bracket goes on its own line.
    FOut.Buffer() += FRows ? "\n]\n" : "]\n";
    FOut.Flush();
  }

 private:
  TBufferedOut FOut;
  bool FBase64;
  std::vector<std::string> FKeys;
  size_t FRows = 0;
};

}  // namespace

std::string CsvQuote(const std::string& value) {
  // A value without a comma, quote, CR or LF is returned as it is; a"b becomes "a""b" with the
  // enclosing quotes.
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::unique_ptr<TRecordWriter> MakeWriter(TDumpFormat format, std::FILE* out, bool blobsAsBase64) {
  // Any format other than Json gives CSV.
  if (format == TDumpFormat::Json) return std::make_unique<TJsonWriter>(out, blobsAsBase64);
  return std::make_unique<TCsvWriter>(out, blobsAsBase64);
}

}  // namespace vyncli
