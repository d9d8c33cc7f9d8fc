// Code pages through ICU converters.
//
// Every code page name used is described once by a PageInfo, built on first
// use and kept for the life of the process in a registry (so PageInfo pointers
// never dangle). The ANSI page is an atomic pointer to one of them.
//
// ICU converters carry conversion state and are not safe to share between
// threads, so each thread keeps its own converters in a small cache keyed by
// PageInfo. Single-byte pages need no converter after their PageInfo is built:
// they convert through a byte table.
#include "rtl/CodePage.h"

#include <langinfo.h>
#include <locale.h>
#include <unicode/ucnv.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "rtl/Exception.h"

namespace rtl {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Opens a converter that writes "?" for characters the page lacks.
ConverterPtr OpenConverter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(name, &err));
  if (U_FAILURE(err) || !c) throw EConvertError("Invalid code page");
  UErrorCode subErr = U_ZERO_ERROR;
  ucnv_setSubstChars(c.get(), "?", 1, &subErr);  // pages without "?" keep their own
  return c;
}

// A bijection between the 256 byte values and 256 UTF-16 code units.
// Invariant: ToUnit[b] == u  <=>  ByteOf(u) == b.
class ByteTable {
 public:
  char16_t ToUnit[256];

  int ByteOf(char16_t u) const {
    const auto& page = FFromUnit[u >> 8];
    return page ? (*page)[u & 0xFF] : -1;
  }
  bool IsFree(char16_t u) const { return ByteOf(u) < 0; }
  void Assign(int b, char16_t u) {
    ToUnit[b] = u;
    auto& page = FFromUnit[u >> 8];
    if (!page) {
      page = std::make_unique<std::array<int16_t, 256>>();
      page->fill(-1);
    }
    (*page)[u & 0xFF] = int16_t(b);
  }

 private:
  std::array<std::unique_ptr<std::array<int16_t, 256>>, 256> FFromUnit;
};

// Bytes the page maps reversibly to one code unit keep that unit. The other
// bytes (undefined in the page, or decoding to something that does not encode
// back to the same byte) take the Latin-1 unit of the same value (U+0080..
// U+009F for windows-1252's gaps, as the platform does) or, when another byte
// already owns it, a unit of the private use area U+F700..U+F7FF or below.
// This keeps every byte value distinct, so byte texts survive String round trips.
std::unique_ptr<ByteTable> BuildByteTable(UConverter* c) {
  auto table = std::make_unique<ByteTable>();
  bool assigned[256] = {};
  for (int b = 0; b < 256; ++b) {
    char byte = char(b);
    UChar units[4];
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c, units, 4, &byte, 1, &err);
    if (U_FAILURE(err) || n != 1 || (units[0] >= 0xD800 && units[0] <= 0xDFFF)) continue;
    if (units[0] == 0xFFFD || (units[0] == 0x1A && b != 0x1A)) continue;  // substitutes
    char back[4];
    err = U_ZERO_ERROR;
    int32_t m = ucnv_fromUChars(c, back, 4, units, 1, &err);
    if (U_FAILURE(err) || m != 1 || back[0] != byte) continue;
    if (!table->IsFree(units[0])) continue;
    table->Assign(b, units[0]);
    assigned[b] = true;
  }
  for (int b = 0; b < 256; ++b) {
    if (assigned[b]) continue;
    char16_t u = char16_t(b);
    for (char16_t base = 0xF700; !table->IsFree(u); base -= 0x100) u = char16_t(base + b);
    table->Assign(b, u);
  }
  return table;
}

const ByteTable& Latin1Table() {
  static const std::unique_ptr<ByteTable> table = [] {
    auto t = std::make_unique<ByteTable>();
    for (int b = 0; b < 256; ++b) t->Assign(b, char16_t(b));
    return t;
  }();
  return *table;
}

// What the conversions need to know about one code page. Immutable once built.
struct PageInfo {
  std::string Name;      // as the caller spelled it
  std::string IcuName;   // the converter library's canonical name
  int MaxCharSize = 1;
  bool IsUtf8 = false;
  bool AsciiCompatible = false;       // bytes 0..0x7F <-> U+0000..U+007F, one to one
  std::unique_ptr<ByteTable> Table;   // set exactly for single-byte pages
  const ByteTable* BlobTable = nullptr;  // Table, or Latin-1 for multi-byte pages
};

bool IsAsciiCompatible(UConverter* c) {
  char bytes[128];
  UChar units[128];
  for (int i = 0; i < 128; ++i) bytes[i] = char(i);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c, units, 128, bytes, 128, &err);
  if (U_FAILURE(err) || n != 128) return false;
  for (int i = 0; i < 128; ++i)
    if (units[i] != i) return false;
  char back[128 * 4];
  err = U_ZERO_ERROR;
  int32_t m = ucnv_fromUChars(c, back, sizeof back, units, 128, &err);
  if (U_FAILURE(err) || m != 128) return false;
  for (int i = 0; i < 128; ++i)
    if (back[i] != char(i)) return false;
  return true;
}

std::unique_ptr<PageInfo> BuildPageInfo(const char* name) {
  ConverterPtr c = OpenConverter(name);
  auto info = std::make_unique<PageInfo>();
  info->Name = name;
  UErrorCode err = U_ZERO_ERROR;
  info->IcuName = ucnv_getName(c.get(), &err);
  info->MaxCharSize = ucnv_getMaxCharSize(c.get());
  info->IsUtf8 = info->IcuName == "UTF-8";
  info->AsciiCompatible = IsAsciiCompatible(c.get());
  if (info->MaxCharSize == 1) info->Table = BuildByteTable(c.get());
  info->BlobTable = info->Table ? info->Table.get() : &Latin1Table();
  return info;
}

// The registry: one PageInfo per name ever used, never freed.
const PageInfo& Page(const char* name) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::unique_ptr<PageInfo>> pages;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = pages.find(name);
  if (it != pages.end()) return *it->second;
  auto info = BuildPageInfo(name);  // throws for unknown names; nothing stored
  const PageInfo& result = *info;
  pages.emplace(name, std::move(info));
  return result;
}

// The ANSI page from the environment's locale codeset. newlocale/nl_langinfo_l
// read the same codeset as setlocale(LC_CTYPE, "") without changing the
// process locale under other threads' feet.
std::string DetectAnsiPageName() {
  std::string codeset;
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
    if (const char* cs = nl_langinfo_l(CODESET, loc)) codeset = cs;
    freelocale(loc);
  }
  if (codeset.empty()) return "windows-1252";
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(codeset.c_str(), &err));
  if (U_FAILURE(err) || !c) return "windows-1252";
  std::string canonical = ucnv_getName(c.get(), &err);
  if (canonical == "UTF-8") return "UTF-8";
  if (canonical == "US-ASCII") return "windows-1252";
  return codeset;
}

std::atomic<const PageInfo*> gAnsi{nullptr};

const PageInfo& Ansi() {
  // Once a page is chosen (detected or set) it is the answer; the detection
  // below never replaces it.
  if (const PageInfo* chosen = gAnsi.load(std::memory_order_acquire)) return *chosen;
  static std::once_flag once;
  std::call_once(once, [] {
    const PageInfo* expected = nullptr;
    // SetAnsiCodePage may have run first; its choice wins.
    const PageInfo* detected = &Page(DetectAnsiPageName().c_str());
    gAnsi.compare_exchange_strong(expected, detected);
  });
  return *gAnsi.load(std::memory_order_acquire);
}

const PageInfo& PageOrAnsi(const char* name) { return name ? Page(name) : Ansi(); }

// This thread's converter for the page, reset and ready.
UConverter* ThreadConverter(const PageInfo& page) {
  thread_local std::vector<std::pair<const PageInfo*, ConverterPtr>> cache;
  for (auto& [info, conv] : cache) {
    if (info == &page) {
      ucnv_reset(conv.get());
      return conv.get();
    }
  }
  cache.emplace_back(&page, OpenConverter(page.IcuName.c_str()));
  return cache.back().second.get();
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Appends the table encoding of at most maxBytes characters of s.
void EncodeByTable(const ByteTable& table, StringView s, size_t maxBytes, std::string& out) {
  for (size_t i = 0; i < s.size() && out.size() < maxBytes; ++i) {
    char16_t u = s[i];
    if (IsHighSurrogate(u) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      out += '?';  // one character outside the BMP: no single-byte page has it
      ++i;
      continue;
    }
    int b = table.ByteOf(u);
    out += b < 0 ? '?' : char(b);
  }
}

bool AllAscii(StringView s) {
  for (char16_t u : s)
    if (u >= 0x80) return false;
  return true;
}
bool AllAscii(std::string_view s) {
  for (char b : s)
    if (static_cast<unsigned char>(b) >= 0x80) return false;
  return true;
}

std::string Encode(const PageInfo& page, StringView s) {
  std::string out;
  if (page.Table) {
    out.reserve(s.size());
    EncodeByTable(*page.Table, s, s.size(), out);
    return out;
  }
  if (page.AsciiCompatible && AllAscii(s)) return std::string(s.begin(), s.end());
  UConverter* c = ThreadConverter(page);
  out.resize(UCNV_GET_MAX_BYTES_FOR_STRING(s.size(), page.MaxCharSize));
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(size_t(n));
    err = U_ZERO_ERROR;
    ucnv_reset(c);
    n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), s.data(), int32_t(s.size()), &err);
  }
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) n = 0;
  out.resize(size_t(n));
  return out;
}

String Decode(const PageInfo& page, std::string_view bytes) {
  String out;
  if (page.Table) {
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
      out[i] = page.Table->ToUnit[static_cast<unsigned char>(bytes[i])];
    return out;
  }
  if (page.AsciiCompatible && AllAscii(bytes)) return String(bytes.begin(), bytes.end());
  UConverter* c = ThreadConverter(page);
  out.resize(bytes.size() * 2 + 2);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(size_t(n));
    err = U_ZERO_ERROR;
    ucnv_reset(c);
    n = ucnv_toUChars(c, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &err);
  }
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) n = 0;
  out.resize(size_t(n));
  return out;
}

// Length of the longest prefix of bytes that is <= maxBytes and ends on a
// character boundary. REQUIRES: bytes.size() > maxBytes.
size_t CutPoint(const PageInfo& page, std::string_view bytes, size_t maxBytes) {
  if (page.MaxCharSize == 1) return maxBytes;
  if (page.IsUtf8) {
    // Step back over at most 3 continuation bytes to the start of the
    // character that would be split; malformed input is simply cut.
    size_t p = maxBytes;
    for (int steps = 0; steps < 4 && p > 0; ++steps, --p)
      if ((static_cast<unsigned char>(bytes[p]) & 0xC0) != 0x80) return p;
    return maxBytes;
  }
  // Lead and trail byte ranges of double-byte pages overlap, so boundaries
  // are only known by walking from the start. Every character that starts at
  // or before maxBytes ends within `limit`, so none is seen truncated.
  UConverter* c = ThreadConverter(page);
  const char* begin = bytes.data();
  const char* src = begin;
  const char* limit = begin + std::min(bytes.size(), maxBytes + size_t(page.MaxCharSize));
  size_t cut = 0;
  while (src < limit) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_getNextUChar(c, &src, limit, &err);
    if (U_FAILURE(err)) break;
    size_t end = size_t(src - begin);
    if (end > maxBytes) break;
    cut = end;
  }
  return cut;
}

}  // namespace

void SetAnsiCodePage(const char* name) {
  if (!name) throw EConvertError("Invalid code page");
  const PageInfo& page = Page(name);
  gAnsi.store(&page, std::memory_order_release);
  Ansi();  // settles the lazy detection, which keeps a page already set
}

std::string AnsiCodePageName() { return Ansi().Name; }
bool AnsiCodePageIsUtf8() { return Ansi().IsUtf8; }
int AnsiCodePageMaxCharSize() { return Ansi().MaxCharSize; }

AnsiString StringToAnsi(StringView s) { return Encode(Ansi(), s); }
String AnsiToString(std::string_view bytes) { return Decode(Ansi(), bytes); }

std::string ConvertToCodePage(StringView s, const char* codePage) {
  if (!codePage) throw EConvertError("Invalid code page");
  return Encode(Page(codePage), s);
}

String ConvertFromCodePage(std::string_view bytes, const char* codePage) {
  if (!codePage) throw EConvertError("Invalid code page");
  return Decode(Page(codePage), bytes);
}

AnsiString CutToByteSize(std::string_view bytes, size_t maxBytes, const char* codePage) {
  if (bytes.size() <= maxBytes) return AnsiString(bytes);
  const PageInfo& page = PageOrAnsi(codePage);
  return AnsiString(bytes.substr(0, CutPoint(page, bytes, maxBytes)));
}

AnsiString StringToAnsiCut(StringView s, size_t maxBytes) {
  const PageInfo& page = Ansi();
  if (page.Table) {
    std::string out;
    out.reserve(std::min(s.size(), maxBytes));
    EncodeByTable(*page.Table, s, maxBytes, out);
    return out;
  }
  // Every character gives at least one byte and takes at most two units, so
  // the first 2 * maxBytes + 4 units decide the result.
  if (s.size() > 2 * maxBytes + 4) s = s.substr(0, 2 * maxBytes + 4);
  std::string bytes = Encode(page, s);
  if (bytes.size() <= maxBytes) return bytes;
  bytes.resize(CutPoint(page, bytes, maxBytes));
  return bytes;
}

String BlobBytesToText(std::string_view bytes) {
  const ByteTable& table = *Ansi().BlobTable;
  String out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = table.ToUnit[static_cast<unsigned char>(bytes[i])];
  return out;
}

std::string BlobTextToBytes(StringView text) {
  const ByteTable& table = *Ansi().BlobTable;
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    int b = table.ByteOf(text[i]);
    out[i] = b < 0 ? '?' : char(b);
  }
  return out;
}

}  // namespace rtl
